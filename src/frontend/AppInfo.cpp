#include "frontend/AppInfo.h"

#include "platform/Scene.h"

#if !defined(VX_STORE_PAGE_URL) || !defined(VX_APP_ID)
#error "the build must define VX_STORE_PAGE_URL and VX_APP_ID"
#endif

namespace vx {

const std::string_view identity::kStorePage = VX_STORE_PAGE_URL;
const std::string_view identity::kAppId = VX_APP_ID;

// Named so that a press before any AppInfo exists says what is missing.
Ref<AppInfo> AppInfo::Instance{Id{}, "no AppInfo has been created (the launch scene must place one)"};

void AppInfo::OnCreate() { ClaimSingleton(this, Instance); }

std::string Adcontrol::outputMessage;
Ref<Adcontrol> Adcontrol::instance;

void Adcontrol::OnCreate() { ClaimSingleton(this, instance); }

}  // namespace vx
