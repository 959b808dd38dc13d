// Compiled with only the core's include roots: the engine's own headers are found, the backends and
// the GL renderer are not.
#if !__has_include("engine/Runtime.h") || !__has_include("engine/view/View.h") || !__has_include("engine/render/Look.h")
#error "the core's include roots miss the engine's own headers"
#endif
#if __has_include("engine/desktop/Desktop.h") || __has_include("engine/web/WebApp.h") || \
    __has_include("engine/render/gl/Renderer.h")
#error "the core's include roots reach a backend or the GL renderer"
#endif
