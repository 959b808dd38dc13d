// The desktop system services: the link opener (also with a real process), the share-sheet plug-in,
// the share panel and the strictness of the desktop bridge.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/SystemServices.h"
#include "engine/Overlay.h"
#include "engine/desktop/LinkOpener.h"
#include "platform/Component.h"
#include "platform/System.h"
#include "support/Harness.h"

namespace vx::test {

namespace {

class Services : public ::testing::Test {
 protected:
  Services() : h(Harness::FromScenes({SceneOf("Empty")})) {
    h->Load(0);
    h->Frames(1);
  }
  std::vector<std::string> Urls() const {
    std::vector<std::string> out;
    for (auto& e : h->Events("url")) out.push_back(e["url"]);
    return out;
  }
  std::unique_ptr<Harness> h;
  engine::SystemServices& services = h->context().services;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Waits for the file to hold `lines` lines; an opener process runs on its own.
std::string WaitForLines(const std::string& path, size_t lines) {
  for (int i = 0; i < 500; ++i) {
    std::string text = ReadAll(path);
    if (size_t(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadAll(path);
}

}  // namespace

TEST_F(Services, OnlyWebAndStoreLinksAreOpenedAsTheGameAskedForThem) {
  const std::vector<std::string> opened = {
      "https://example.org/a?b=1&c=2#d", "http://example.org", "HTTPS://EXAMPLE.ORG/",
      "market://details?id=org.vexalune.game", "https://example.org/$(touch%20x);'\"`"};
  const std::vector<std::string> refused = {
      "", "-a", "--help", "-https://example.org", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
      "intent://x", "example.org", "://x", "http:", "http://", "https:///path", "https://a b",
      "https://example.org/\nsecond", "market://search?q=x", "market://details?id=", "market:details?id=x",
      "data:text/html,hi"};
  for (auto& u : opened) OpenUrl(u);
  for (auto& u : refused) OpenUrl(u);
  EXPECT_EQ(Urls(), opened);
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), refused.size());
  for (auto& e : errors) {
    EXPECT_EQ(e.rfind("open link: refused", 0), 0u) << e;
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
  }
}

TEST_F(Services, DesktopOpenerGetsTheLinkAsOneArgumentAndNeverARefusedOne) {
  TempDir dir;
  std::string log = dir.File("args.log");
  std::string fake = dir.Write("xdg-open", "#!/bin/sh\n[ $# -eq 1 ] || echo \"argc $#\" >> \"" + log +
                                               "\"\nprintf '%s\\n' \"$1\" >> \"" + log + "\"\n");
  ::chmod(fake.c_str(), 0755);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.Path().string() + ":" + oldPath).c_str(), 1);
  services.mode = engine::SystemServices::Mode::Desktop;
  desktop::OpenLinksWith(services);

  const std::string tricky = "https://example.org/?q=1;touch${IFS}pwned&r=$(touch${IFS}pwned)'\"";
  OpenUrl("-h");
  OpenUrl("file:///etc/passwd");
  OpenUrl(tricky);
  std::string text = WaitForLines(log, 1);
  OpenUrl("market://details?id=org.vexalune.game&hl=en");
  text = WaitForLines(log, 2);
  ::setenv("PATH", oldPath.c_str(), 1);

  EXPECT_EQ(text, tricky + "\n" + std::string(engine::kStoreWebDetails) + "?id=org.vexalune.game&hl=en" + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  // The trace keeps the link as the game asked for it.
  EXPECT_EQ(Urls(), (std::vector<std::string>{tricky, "market://details?id=org.vexalune.game&hl=en"}));
  EXPECT_EQ(h->Texts("error").size(), 2u);
}

// What the link check sees beyond ASCII: a host in another script goes to the opener (and to the
// share panel) in its IDNA form; user info, backslashes, reordering and invisible characters and
// invalid UTF-8 are refused.
TEST_F(Services, LinksThatShowOneHostAndOpenAnotherAreRefusedOrShownAsTheyAre) {
  const std::vector<std::string> refused = {
      "https://evil.com\\@good.com/", "https://user:pass@host/", "https://good.example@evil.example/x",
      "https://example.org/\u202Egnp.exe", "https://exa\u200Bmple.org/", "https://example\u3002org/",
      "https://example.org/\xC0\xAF", "https://ex\xE2\x80\xAE" "ample.org/", "https://\xF8\x88\x80\x80\x80/"};
  for (auto& u : refused) OpenUrl(u);
  EXPECT_TRUE(Urls().empty());
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), refused.size());
  for (auto& e : errors) EXPECT_EQ(e.find("\u202E"), std::string::npos) << "the error line shows it escaped: " << e;

  const std::pair<std::string, std::string> idna[] = {
      {"https://ex\u0430mple.org/", "https://xn--exmple-4nf.org/"},
      {"https://B\u00FCcher.example:8080/a?b#c", "https://xn--bcher-kva.example:8080/a?b#c"},
      {"http://\u043F\u0440\u0438\u043C\u0435\u0440.org", "http://xn--e1afmkfd.org"},
      {"https://example.org/caf\u00E9", "https://example.org/caf\u00E9"}};
  for (auto& [asked, opened] : idna) {
    EXPECT_EQ(engine::CheckLink(asked), "") << asked;
    EXPECT_EQ(engine::DesktopLink(asked), opened);
  }
  ShareRequest().SetText("Play it: https://ex\u0430mple.org/game now").Show();
  services.mode = engine::SystemServices::Mode::Desktop;
  ShareRequest().SetText("Play it: https://ex\u0430mple.org/game now").Show();
  EXPECT_EQ(services.panel.Shown(), "Play it: https://xn--exmple-4nf.org/game now");
}

// A finished opener is collected at once, not left a zombie until the next link or the exit.
TEST_F(Services, FinishedOpenerIsNoZombie) {
  services.mode = engine::SystemServices::Mode::Desktop;
  auto opener = desktop::OpenLinksWith(services, "false");
  OpenUrl("https://example.org/");
  auto zombies = [] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(e.path() / "stat");
      std::string pid, comm, state, ppid;
      if (stat >> pid >> comm >> state >> ppid && ppid == std::to_string(::getpid()) && state == "Z") ++n;
    }
    return n;
  };
  int left = 1;
  for (int i = 0; i < 300 && (left = zombies()) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(left, 0);
  // Its failure is still told, on the game's thread.
  for (int i = 0; i < 300 && h->Texts("error").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opener->Reap();
  }
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("false could not open the link (exit status 1)"), std::string::npos) << errors[0];
}

TEST_F(Services, AnOpenerThatCannotStartIsAnErrorLine) {
  services.mode = engine::SystemServices::Mode::Desktop;
  desktop::OpenLinksWith(services, "/nonexistent/xdg-open");
  OpenUrl("https://example.org");
  auto errors = h->Texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cannot start /nonexistent/xdg-open"), std::string::npos) << errors[0];
}

TEST_F(Services, ShareRequestWithNothingToShareOnlyWarns) {
  ShareRequest().Show();
  ShareRequest().SetText(nullptr).Show();
  ShareRequest().SetTitle("Only a title").Show();
  EXPECT_EQ(h->Texts("warning").size(), 3u);
  EXPECT_TRUE(h->Events("share").empty());

  ShareRequest().SetText("hello").SetText(nullptr).Show();  // a null text keeps the text
  ShareRequest().SetSubject("just a subject").Show();
  ShareRequest().AddFile("/tmp/picture.png").Show();
  auto shares = h->Events("share");
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_EQ(shares[0]["text"], "hello");
  EXPECT_EQ(shares[1]["subject"], "just a subject");
  EXPECT_EQ(shares[2]["files"], Json::array({"/tmp/picture.png"}));
  EXPECT_EQ(h->Texts("warning").size(), 3u);
}

TEST_F(Services, SharePanelCopiesMailsAndCloses) {
  services.mode = engine::SystemServices::Mode::Desktop;
  std::vector<std::string> clipboard;
  services.setClipboard = [&](const std::string& s) {
    clipboard.push_back(s);
    return true;
  };
  auto& panel = services.panel;
  const int w = 1080, hgt = 1920;
  ShareRequest().SetSubject("Hi & bye").SetText("line 1\nline 2 ü").SetTitle("Share Via").Show();
  ASSERT_TRUE(panel.IsOpen());
  EXPECT_EQ(panel.Title(), "Share Via");
  const engine::ui::Screen screen{float(w), float(hgt)};
  auto l = engine::SharePanel::Arrange(screen);

  // Inside the panel but on no button: stays open. On "Copy": the text goes to the clipboard.
  EXPECT_TRUE(panel.Press(l.text.min.x + 5, l.text.min.y + 5, screen));
  EXPECT_TRUE(panel.IsOpen());
  EXPECT_TRUE(panel.Press(l.copy.Center().x, l.copy.Center().y, screen));
  EXPECT_EQ(clipboard, std::vector<std::string>{"line 1\nline 2 ü"});
  EXPECT_TRUE(panel.Copied());
  EXPECT_TRUE(panel.IsOpen());

  // "Email": a mail draft (no launcher, so no mail program starts), and the panel closes.
  EXPECT_TRUE(panel.Press(l.email.min.x + 2, l.email.min.y + 2, screen));
  EXPECT_FALSE(panel.IsOpen());
  EXPECT_EQ(Urls(), std::vector<std::string>{"mailto:?subject=Hi%20%26%20bye&body=line%201%0D%0Aline%202%20%C3%BC"});

  // A press outside or Escape closes it; once closed it takes no input.
  ShareRequest().SetText("again").Show();
  EXPECT_TRUE(panel.Press(2, 2, screen));
  EXPECT_FALSE(panel.IsOpen());
  EXPECT_FALSE(panel.Press(2, 2, screen));
  ShareRequest().SetText("again").Show();
  EXPECT_TRUE(panel.Escape());
  EXPECT_FALSE(panel.IsOpen());
  EXPECT_FALSE(panel.Escape());
}

TEST(MailLink, EncodesWhatItCarriesAndLeavesOutWhatIsEmpty) {
  EXPECT_EQ(engine::MailLink("", "a b"), "mailto:?body=a%20b");
  EXPECT_EQ(engine::MailLink("Hi?", ""), "mailto:?subject=Hi%3F");
  EXPECT_EQ(engine::MailLink("", ""), "mailto:");
  EXPECT_EQ(engine::MailLink("x", "1\r\n2\n3&=#%"), "mailto:?subject=x&body=1%0D%0A2%0D%0A3%26%3D%23%25");
}

TEST_F(Services, SharePanelFitsPortraitAndLandscape) {
  using engine::ui::Insets;
  struct Case {
    glm::vec2 size;
    Insets safe;  // drawable pixels
  } cases[] = {
      {{1080, 1920}, {}}, {{1920, 1080}, {}}, {{720, 1280}, {}}, {{2400, 1080}, {}}, {{320, 240}, {}},
      // Phones of 390 x 844, 844 x 390 and 740 x 360 CSS pixels at 3 device pixels each, notched.
      {{1170, 2532}, {141, 0, 102, 0}}, {{2532, 1170}, {0, 141, 63, 141}}, {{2220, 1080}, {0, 141, 63, 141}},
      // A notch on one side only: the panel centres in what is left, not on the whole screen.
      {{2532, 1170}, {0, 0, 63, 400}},
  };
  for (const Case& c : cases) {
    engine::ui::Screen screen(c.size, c.safe);
    engine::ui::Rect safe = screen.Safe();
    // The tallest the message box gets, and the smallest.
    for (float content : {0.0f, 5000.0f}) {
      SCOPED_TRACE(std::to_string(int(c.size.x)) + "x" + std::to_string(int(c.size.y)) + ", inset left " +
                   std::to_string(int(c.safe.left)) + ", content " + std::to_string(int(content)));
      services.panel.SetContentHeight(content);
      auto l = engine::SharePanel::Arrange(screen, content);
      EXPECT_GE(l.panel.min.x, safe.min.x - 0.5f);
      EXPECT_GE(l.panel.min.y, safe.min.y - 0.5f);
      EXPECT_LE(l.panel.max.x, safe.max.x + 0.5f);
      EXPECT_LE(l.panel.max.y, safe.max.y + 0.5f);
      EXPECT_NEAR(l.panel.Center().x, safe.Center().x, 0.5f);
      EXPECT_LE(l.copy.max.x, l.email.min.x);
      // A tap lands where the buttons are drawn.
      EXPECT_EQ(services.panel.Hit(l.email.Center().x, l.email.Center().y, screen), engine::SharePanel::Region::Email);
    }
  }
}

TEST_F(Services, BridgeIsAsStrictAsThePhone) {
  using bridge::Class;
  using bridge::Object;
  EXPECT_THROW(Class("android.net.Uri"), bridge::Error);
  Class intentClass("android.content.Intent");
  EXPECT_THROW(intentClass.StaticText("ACTION_VIEW"), bridge::Error);
  EXPECT_THROW(intentClass.StaticObject("ACTION_SEND"), bridge::Error);
  EXPECT_THROW(Object("android.content.Intent", {"android.intent.action.SEND"}), bridge::Error);
  Object intent("android.content.Intent", {});
  EXPECT_THROW(intent.Call("setType", {"text/plain"}), bridge::Error);       // returns the intent
  EXPECT_THROW(intent.CallObject("putExtra", {"key"}), bridge::Error);       // no such argument list
  EXPECT_THROW(intent.CallObject("addFlags", {"1"}), bridge::Error);         // not modelled
  EXPECT_THROW(intentClass.CallStatic("createChooser", {intent, "t"}), bridge::Error);
  Object activity = Class(bridge::kPlayerActivityClass).StaticObject("currentActivity");
  EXPECT_THROW(activity.CallObject("startActivity", {intent}), bridge::Error);  // returns nothing
  // An intent that nothing on the desktop handles.
  EXPECT_THROW(activity.Call("startActivity", {intent}), bridge::Error);
  EXPECT_THROW(Object().Call("startActivity", {intent}), NullReference);
  EXPECT_TRUE(h->Events("share").empty());
  EXPECT_EQ(services.bridgeCalls.back(), "#2.startActivity(#1) -> error: startActivity: no activity on this desktop "
                                         "handles the action \"\"");
}

TEST_F(Services, AFailingBridgeStepEndsTheTask) {
  struct Steps : Task {
    bool Resume() override {
      SetWait(Wait::EndOfFrame());
      if (step++ == 0) return true;
      bridge::Class("android.content.Intent").StaticText("NO_SUCH_FIELD");
      return true;
    }
    int step = 0;
  };
  auto scene = Harness::FromScenes({SceneOf("S", Json::array({Obj("Holder", "", Json::array({Comp("ShareAndRate")}))}))});
  scene->Load(0);
  scene->Frames(1);
  auto* holder = scene->rt().ResolveComponent(scene->rt().Object(scene->Object("Holder"))->components[0]);
  auto task = std::make_unique<Steps>();
  holder->StartTask(std::move(task));
  EXPECT_EQ(scene->rt().PendingTasks(), 1u);
  scene->Frames(2);
  EXPECT_EQ(scene->rt().PendingTasks(), 0u);
  auto errors = scene->Texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("task: bridge: no static text field android.content.Intent.NO_SUCH_FIELD"), std::string::npos)
      << errors[0];
}

namespace {

/// Records what the panel draws; every glyph is half as wide as it is high.
struct FakeCanvas : engine::ui::Canvas {
  glm::vec2 size;
  explicit FakeCanvas(glm::vec2 s) : size(s) {}
  struct Drawn {
    std::string text;
    glm::vec2 at;
    float width;
  };
  std::vector<Drawn> texts;
  int dims = 0;
  glm::vec2 Size() const override { return size; }
  float Scale() const override { return std::min(size.x / 1080, size.y / 1920); }
  void Dim(glm::vec4) override { ++dims; }
  void Panel(const engine::ui::Rect&, float, glm::vec4, float) override {}
  glm::vec2 Measure(std::string_view text, const engine::ui::TextStyle& style) override {
    return {float(text.size()) * style.size * 0.5f, style.size};
  }
  void Text(std::string_view text, glm::vec2 at, engine::ScreenPlace::Anchor, const engine::ui::TextStyle& style) override {
    texts.push_back({std::string(text), at, Measure(text, style).x});
  }
};

}  // namespace

TEST_F(Services, SharePanelOverlayTakesInputWhileOpenAndWrapsLongLinks) {
  using engine::ui::KeyEvent;
  auto Overlays = [&]() -> engine::ui::OverlayStack& { return h->context().overlays; };
  using engine::ui::PointerEvent;
  services.mode = engine::SystemServices::Mode::Desktop;
  int copies = 0;
  services.setClipboard = [&](const std::string&) { return ++copies, true; };
  ASSERT_TRUE(Overlays().Empty());
  const std::string link = "https://example.org/store/apps/details?id=org.vexalune.game&referrer=menu-share-button";
  ShareRequest().SetText(link).Show();
  ASSERT_FALSE(Overlays().Empty());

  for (glm::vec2 size : {glm::vec2(1080, 1920), glm::vec2(1920, 1080)}) {
    FakeCanvas canvas(size);
    Overlays().Draw(canvas);
    EXPECT_EQ(canvas.dims, 1);
    auto l = engine::SharePanel::Arrange(size, services.panel.ContentHeight());
    EXPECT_GT(services.panel.ContentHeight(), 0);
    std::string joined;
    for (auto& t : canvas.texts) {
      if (!l.text.Contains(t.at)) continue;
      EXPECT_LE(t.at.x + t.width, l.text.max.x) << t.text;
      joined += t.text;
    }
    EXPECT_EQ(joined, link);  // wrapped, nothing lost
  }

  // A press that goes down on "Copy" and comes up outside does nothing; a whole tap copies.
  auto l = engine::SharePanel::Arrange(glm::vec2(1920, 1080), services.panel.ContentHeight());
  glm::vec2 copy = l.copy.min + glm::vec2(10);
  EXPECT_TRUE(Overlays().Pointer({PointerEvent::Kind::Down, copy}));
  EXPECT_TRUE(Overlays().Pointer({PointerEvent::Kind::Up, {5, 5}}));
  EXPECT_EQ(copies, 0);
  EXPECT_TRUE(services.panel.IsOpen());
  Overlays().Pointer({PointerEvent::Kind::Down, copy});
  Overlays().Pointer({PointerEvent::Kind::Up, copy});
  EXPECT_EQ(copies, 1);
  // Keys go to the panel too; Escape closes it and the game gets its input back.
  EXPECT_TRUE(Overlays().KeyPress({engine::ui::Key::Other}));
  EXPECT_TRUE(Overlays().KeyPress({engine::ui::Key::Escape}));
  EXPECT_FALSE(services.panel.IsOpen());
  EXPECT_TRUE(Overlays().Empty());
  EXPECT_FALSE(Overlays().Pointer({PointerEvent::Kind::Down, copy}));
}

}  // namespace vx::test
