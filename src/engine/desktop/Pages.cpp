/*
 * Walks the loaded program and libraries and has the kernel drop the resident whole pages of their
 * unwritable segments, passing over objects with text relocations.
 */
#include "engine/desktop/Pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vx::desktop {

void DropLibraryPages() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        // The main program usually reports an empty name, so it passes this test and is handled
        // too.
        if (name && *name && *name != '/') return 0;  // the kernel's own (vdso)
        bool textRelocated = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
          for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr); d->d_tag != DT_NULL; ++d)
            textRelocated = textRelocated || d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL));
        }
        // Text relocations leave private changed copies in unwritable segments; dropping those
        // would bring back the file's unrelocated bytes. Returning 0 moves on to the next object.
        if (textRelocated) return 0;
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = info->dlpi_phdr[i];
          if (p.p_type != PT_LOAD || (p.p_flags & PF_W)) continue;
          // Whole pages inside the segment only: a page it shares with a written one stays.
          uintptr_t from = (info->dlpi_addr + p.p_vaddr + page - 1) & ~(page - 1);
          uintptr_t to = (info->dlpi_addr + p.p_vaddr + p.p_filesz) & ~(page - 1);
          // With 4096-byte pages, 0x1200 to 0x5300 drops 0x2000 to 0x5000; 0x1200 to 0x1800 gives
          // `to` below `from`, and the unsigned length would wrap.
          if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        }
        return 0;
      },
      nullptr);
}

}  // namespace vx::desktop
