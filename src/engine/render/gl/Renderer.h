#pragma once
// Draws a scene from its view: sky, lit models with soft shadows, particle effects, the scene's
// texts and buttons, then the overlays. Owns every GL object it uses; needs a current GL ES 3.0
// context for its whole life. Its pieces: Renderer.cpp (set-up, targets, the frame's order),
// Passes.cpp (models, balls, particles, texts and buttons), Models.cpp (meshes and the model cache),
// Framing.cpp (the camera), Sky.cpp, and the GLSL in shaders/.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/LineBreak.h"
#include "engine/render/gl/Damage.h"
#include "engine/render/gl/Mesh.h"
#include "engine/render/gl/Particles.h"
#include "engine/render/gl/Program.h"
#include "engine/render/gl/Quality.h"
#include "engine/render/gl/Ui.h"
#include "engine/view/View.h"

namespace vx::engine {

struct SkyPreset;

struct View {
  glm::mat4 view{1.0f}, proj{1.0f};
  glm::vec3 eye{0.0f};
  glm::vec2 center{0.0f};
  glm::vec2 halfExtent{5.0f};  // of the visible play plane
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  /// How much a frame may cost: the full path, or the cheap one a software rasteriser needs (no
  /// samples, light at the corners, a scaled-up scene). Auto reads the driver's name, which works on
  /// the desktop; a browser hides it, so the web backend measures frames and says which.
  enum class Path { Auto, Full, Cheap };
  /// What needs no GL context (the fonts in `fontDir` baked, the sky's noise made), on any thread
  /// before Init, so start-up does it while the window and context are made; false (with `error`)
  /// when a font is unusable. Init does it itself when it was not done.
  bool Prepare(const std::string& fontDir, std::string& error);
  /// What `other` prepared, copied (any thread, before either is Init'ed): the same fonts and noise
  /// without making them again.
  void PrepareLike(const Renderer& other) {
    ui_.CopyFonts(other.ui_);
    noisePixels_ = other.noisePixels_;
    prepared_ = other.prepared_;
  }
  /// For a renderer that draws only to have the driver compile (and cache) what its draws need, as
  /// the start-up's warm-up does: the font atlases and the shadow map are made at the smallest
  /// sizes that compile to the same code, and no picture of its is looked at. Before Init.
  void OnlyToCompile() { onlyToCompile_ = true; }
  /// GL objects, shaders and the fonts in `fontDir`; false (with `error`) when any is unusable.
  /// `samples` of MSAA; -1 picks 4 on the full path and none on the cheap one.
  bool Init(const std::string& fontDir, std::string& error, int samples = -1, Path path = Path::Auto);
  /// Links every program this path may draw, most of which otherwise wait for their first draw, and
  /// every sky's; false (with the first failure in `error`) when one does not build.
  bool LinkAll(std::string& error);
  /// Init at a quality level the frame times chose (QualityGovernor).
  bool Init(const std::string& fontDir, std::string& error, Quality q) {
    return Init(fontDir, error, q == Quality::Full ? -1 : 0, q == Quality::Cheap ? Path::Cheap : Path::Full);
  }
  /// Replaces `r` with a renderer at the level `q`; keeps it (false, with `error`) when that fails.
  static bool Rebuild(std::unique_ptr<Renderer>& r, Quality q, const std::string& fontDir, std::string& error) {
    auto next = std::make_unique<Renderer>();
    if (!next->Init(fontDir, error, q)) return false;
    r = std::move(next);
    return true;
  }
  /// The level this renderer draws at.
  Quality Level() const { return software_ ? Quality::Cheap : samples_ > 0 ? Quality::Full : Quality::Reduced; }

  /// Advances effects by `dt` seconds of game time (runs every frame, drawn or not).
  void Update(const view::Scene& scene, float dt);
  /// Draws the scene into the multisampled target of `width` x `height` pixels, then resolves it into
  /// `framebuffer` (0: the window); `overlays` go on top. Draws nothing and returns false when the
  /// picture would be the one last drawn there: the caller then need not present it.
  bool Draw(const view::Scene& scene, int width, int height, GLuint framebuffer = 0, ui::OverlayStack* overlays = nullptr);
  /// Draws only the passes a first frame reaches last (the models and effects, then the 2D layer's
  /// text). For a second context at start-up, whose compiles a software rasteriser's shader cache
  /// hands to the first. (The layer laid over the window is left out: its state there differs.)
  void WarmUp(const view::Scene& scene, int width, int height, GLuint framebuffer);
  /// The next Draw draws in full (the window lost what it showed: exposed, resized, recreated).
  void Invalidate() { drawnValid_ = false, damage_.Invalidate(), shadowDamage_.Invalidate(); }
  /// Whether `framebuffer` keeps what was drawn on it until the next Draw (presented by copying a
  /// part out, never swapped). Then a frame where little moved draws only that part on it;
  /// otherwise every frame drawn covers all of it.
  void KeepTarget(bool keeps) { keepsTarget_ = keeps, damage_.Invalidate(); }
  /// Whether the driver keeps what it compiles for later runs: then a scene's own sky is drawn ahead
  /// on its first frame, a stall of one run only, rather than by one with more parts (see WarmAhead).
  void KeepsCompiles(bool kept) { keepsCompiles_ = kept; }
  /// Called each time a frame gives the shader compiler back, before the driver compiles that
  /// frame's draws (null: nothing), so memory the linking touched can go before compiling grows.
  void AfterCompilerGivenBack(void (*call)()) { afterGivenBack_ = call; }
  /// Whether frames where little moved are drawn in part (the software path): only then is a
  /// kept target worth having.
  bool DrawsParts() const { return readBack_; }
  /// Whether frames can go to pixels in our memory instead of a GL target (DrawInto): where the
  /// scene already travels through our memory, so the window's GL buffer would be one copy more.
  bool DrawsIntoMemory() const { return readBack_ && samples_ == 0; }
  /// The pixels the next frames go to instead of Draw's `framebuffer`, where DrawsIntoMemory: a
  /// picture of `width` x `height` BGRA pixels, rows `stride` pixels apart, top row first, kept
  /// from frame to frame like a kept target (what a window system shows a window from). Null: the
  /// GL target again. Given before each Draw: new memory (a resized window's) is drawn in full.
  void DrawInto(uint32_t* pixels, int stride, int width, int height);
  /// Whether every program a later frame may want has been drawn once: on frames that draw
  /// nothing after the screen stood still a while, one at a time (see WarmAhead).
  bool WarmedAhead() const;
  /// Whether the program of the pieces (0) or the glints (1) has been drawn once, ahead or not.
  bool ParticlesDrawn(int kind) const { return particleDrawn_[size_t(kind)]; }
  /// Whether the sky is drawn by its own program, not by one with more parts standing in.
  bool OwnSkyDrawn() const;
  /// The part of the target the last drawn frame changed, in pixels from its bottom left: what
  /// needs presenting.
  damage::Box Presented() const { return shown_.Bounds(); }
  /// The same as one or two boxes apart, which are all that changed.
  const damage::Region& PresentedParts() const { return shown_; }
  /// Reads the last drawn frame as RGBA rows, top row first (before it is presented, where it
  /// went to a GL target).
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);

  /// Repeats each pixel of the `sw` x `sh` rows in `src` (bottom row first) `factor` times each way
  /// into `width` x `height` rows in `dst`, top row first, cropping the last scene pixels to fit.
  static void ScaleRows(const uint32_t* src, int sw, int sh, int factor, uint32_t* dst, int width, int height) {
    ScaleRows(src, sw, sw, sh, factor, dst, width, width, height);
  }
  /// The same over rows `srcStride` and `dstStride` pixels apart: a part of each picture.
  static void ScaleRows(const uint32_t* src, int srcStride, int sw, int sh, int factor, uint32_t* dst, int dstStride,
                        int width, int height);
  /// Scratch for ScaleUpLinear: the columns' taps, kept for a size, and rows.
  struct ScaleWork {
    int width = -1, from = -1;  // the size the columns' taps are for
    std::vector<int> lo, hi;
    std::vector<uint16_t> weights;
    std::vector<uint32_t> rows;
  };
  /// Rows y0 to y1 (from the bottom) of the `sw` x `sh` picture scaled up to `width` x `height` into
  /// `dst`, byte for byte as a software rasteriser samples it with a linear filter at each pixel's
  /// centre; `work` is scratch. `src` holds the picture's rows from row `first` up, at least those
  /// SkyRowsFor names.
  static void ScaleUpLinear(const uint32_t* src, int first, int sw, int sh, int width, int height, int y0, int y1,
                            uint32_t* dst, ScaleWork& work);
  /// The first and last of the `sh` picture rows that target rows y0 to y1 of `height` read.
  static std::pair<int, int> SkyRowsFor(int height, int sh, int y0, int y1);
  /// Lays `n` premultiplied BGRA (or RGBA) pixels of `src` over `dst`, byte for byte as a GL
  /// blend of (ONE, ONE_MINUS_SRC_ALPHA) into an 8-bit target does.
  static void BlendOver(const uint32_t* src, uint32_t* dst, int n);

  const View& LastView() const { return view_; }
  int Samples() const { return samples_; }

 private:
  struct Part {
    Id body;                   // the body whose pose moves this part, if any
    bool onBody = false;       // placed in the body's frame; else by its object, smoothed by the body
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    bool sphere = false;       // the shared unit sphere, placed by `local`
    glm::mat4 local{1.0f};     // in the body's (or object's) frame
    glm::vec2 boundsMin{0}, boundsMax{0};  // in that frame
    float depthMin = 0, depthMax = 0;      // its z extent there
    float reach = 0;           // farthest point from the frame's origin
  };
  struct CachedModel {
    std::vector<Part> parts;
    uint32_t shapesRevision = 0;  // of the model's shape list the parts were built from
    uint64_t seen = 0;
  };
  struct Item {
    const Part* part;
    const ModelLook* model;
    const view::Body* body;  // the part's, if any
    glm::mat4 world;
  };

  void BuildModel(const view::Scene& scene, const view::ModelEntry& m, CachedModel& out);
  glm::mat4 PartMatrix(const view::ModelEntry& m, const Part& p, const view::Body* body, double alpha);
  /// `aside`: drawable pixels at the left edge that a screen element stands in, which the puzzle
  /// moves clear of (0: none), `mix` of the way (1: all).
  View Frame(int width, int height, const CameraLook* cam, const ui::Insets& safe, float aside = 0, float mix = 1);
  /// The column at the left edge that shown elements which ask for it take on a wide screen, eased
  /// back to none over a fraction of a second once they are gone.
  float Aside(const view::Scene& scene, int width, int height);
  void ResizeTargets(int width, int height);
  /// Gives `texture` `w` x `h` pixels of the scene's colour format and makes it `fbo`'s colour.
  void ColourTarget(GLuint fbo, GLuint texture, int w, int h, GLenum filter);
  /// Decides which rows of the half-resolution sky this frame repaints; true when any. A frame that
  /// is `drawnAnyway` repaints for the stars more often than one that would be drawn only for them.
  bool PlanSky(const view::Sky& sky, int width, int height, bool drawnAnyway);
  /// Repaints the planned rows (Paint), scales them up into the scene-sized copy where one is kept
  /// (ScaleUp), or both.
  enum class SkyStep { Paint, ScaleUp, Both };
  void DrawSky(const view::Sky& sky, int width, int height, SkyStep step = SkyStep::Both);
  /// Scales the half-resolution sky's rows up into the scene-sized copy's rows y0 to y1, in our memory.
  void ScaleSkyUp(int width, int height, int y0, int y1);
  std::vector<uint32_t> skyHalf_, skyRows_;
  ScaleWork skyWork_;
  /// What decides the scene's picture, as bytes: equal bytes, equal picture.
  void SceneSignature(int width, int height, GLuint framebuffer, bool shadows);
  /// Decides the part of the `sw` x `sh` scene this frame redraws (region_), from the models that
  /// moved since the frame drawn before, their shadows and the sky's repainted rows; all of it when
  /// `whole` (then the signatures' model parts need not be comparable). The same for the shadow
  /// map seen through `lightMat` (shadowRegion_).
  void PlanRegion(int sw, int sh, bool whole, const glm::mat4& viewProj, const glm::mat4& lightMat, float penumbra);
  /// The 2D layer rendered into its own texture, when what it holds changed; leaves the target bound.
  void RenderLayer(int width, int height);
  /// That picture blended over the bound target where it covers, within `clip`.
  void DrawLayer(const damage::Box& clip);
  /// That picture blended over `rows` in our memory (`stride` pixels apart, top row first): the part
  /// `band` of the target, in pixels from its bottom left.
  void LayerOver(const damage::Box& band, uint32_t* rows, int stride);
  std::vector<uint32_t> layerBand_;
  /// Copies `texture` over the bound target.
  void DrawCopy(GLuint texture, bool compiledOnce = false);
  void DrawItems(const gl::Shader& program, bool shadowPass, const glm::mat4& viewProj, const glm::mat4& lightMat);
  /// The frame's light on a lit program, which is in use.
  void SetLight(const gl::Shader& program) const;
  /// Uses a program, which gets the frame's light if it is linked only now.
  void UseLit(const gl::Shader& program) const;
  glm::vec3 lightDir_{0, 0, -1}, ambTop_{0}, ambBottom_{0};
  /// Whether a mesh of this look is lit at its corners in this pass.
  bool CornerLit(const ModelLook& m, bool shadowPass) const;
  /// Whether a mesh of this look is drawn without the shadow read (lit at its corners, shadowed only
  /// at full quality).
  bool Unshadowed(const ModelLook& m) const;
  enum class Way { Mesh, LowMesh, Traced };
  /// How a ball is drawn, and with which program.
  Way SphereWay(const Item& it) const;
  const gl::Shader& SphereProgram(const Item& it, Way w, bool shadowPass) const;
  /// Whether this frame's balls go into the shadow map as meshes, by the plate's depth program.
  bool MeshShadows() const;
  /// Links what the frame's draws will use and have not linked yet.
  void LinkFramePrograms(bool shadows);
  /// Gives back the shader compiler's library if a link on this thread may have built it since.
  void GiveCompilerBack();
  unsigned linksGivenBack_ = 0;
  void (*afterGivenBack_)() = nullptr;
  void DrawSpheres(bool shadowPass, const glm::mat4& viewProj, const glm::mat4& lightMat);
  void DrawParticles(const View& v);
  void DrawScreenElements(const view::Scene& scene);
  /// `text` with each line wider than `width` pixels broken at its spaces.
  std::string_view Wrap(std::string_view text, const ui::TextStyle& style, float width);
  std::string wrapped_;
  text::LineBreaks breaks_;
  void FreePart(Part& p);
  /// Clears the depth of `fbo` (the scene's or the shadow map's) within `r` (the scissor set to `r`).
  void ClearDepthPart(const damage::Box& r, GLuint fbo);
  /// Puts the scene (without samples) on `framebuffer` at `factor` times its size:
  /// of it, the part region_ and of the target, shown_; `withLayer`, the 2D layer laid over it.
  void CopyOut(int factor, int width, int height, GLuint framebuffer, bool withLayer);
  static void Upload(const mesh::Builder& b, GLuint& vao, GLuint& vbo, GLuint& ibo, GLsizei& count);
  /// Tileable value-noise octaves in two channels, for clouds and aurora (`kNoiseSize` square).
  static std::vector<uint8_t> NoisePixels();
  static constexpr int kNoiseSize = 256;
  GLuint MakeNoise();
  bool prepared_ = false;
  std::vector<uint8_t> noisePixels_;  // made by Prepare, until Init uploads them

  ui::Batch ui_;
  fx::Pool particles_;
  std::vector<fx::Pool::Vertex> particleVerts_;
  std::unordered_map<uint64_t, CachedModel> models_;
  std::unordered_map<uint64_t, unsigned> effectPlays_;
  std::vector<Item> items_;
  mesh::Builder builder_;
  View view_;
  uint64_t frame_ = 0;
  uint32_t skyGen_ = ~0u;
  int skyPreset_ = 0;
  float time_ = 0;
  float aside_ = 0, asideMix_ = 0, asideTime_ = 0;
  uint32_t asideScene_ = ~0u;

  const LightLook* light_ = nullptr;
  LightLook defaultLight_;

  int samples_ = 4, width_ = 0, height_ = 0;
  bool software_ = false;
  // In WarmUp: the passes drawn (the shadow map and the sky are left to the first frame's context).
  enum class Warming { No, Layer, Models } warming_ = Warming::No;
  static constexpr double kSceneBudget = 0.6e6;  // pixels of scene a frame on a software rasteriser
  GLuint target_ = 0;
  int targetW_ = 0, targetH_ = 0;
  GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
  GLuint sceneTex_ = 0;  // the scene's colour without samples, in BGRA where the driver has it
  // The sky scaled up to the scene's size, redone only where it was repainted: each frame then starts
  // from a same-sized copy, which a software rasteriser makes as a plain memory copy.
  GLuint skyFullFbo_ = 0, skyFullTex_ = 0;
  bool bgra_ = false;
  bool readBack_ = false;  // the scene reaches the window through our memory (see CopyOut)
  GLuint outFbo_ = 0, outTex_ = 0;
  // The scene's depth cleared, made when a part is first drawn: what each part starts from.
  GLuint farFbo_ = 0, farDepth_ = 0;
  int farW_ = 0, farH_ = 0;
  int outW_ = 0, outH_ = 0;
  std::vector<uint32_t> sceneBand_, outBand_;
  struct Memory {
    uint32_t* pixels = nullptr;
    int stride = 0, width = 0, height = 0;
    bool operator==(const Memory&) const = default;
  };
  Memory memory_;
  bool drewIntoMemory_ = false;  // the last drawn frame went to memory_, not to target_
  static constexpr int kCopyBandBytes = 256 << 10;
  GLuint resolveFbo_ = 0, resolveColor_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int shadowSize_ = 1024;  // 512 on a software rasteriser: softer, and a quarter of the fill
  bool onlyToCompile_ = false;
  gl::Shader litProgram_, depthProgram_, skyProgram_;
  GLuint noiseTex_ = 0, emptyVao_ = 0;
  // The sky is soft and turns slowly: it is drawn at half resolution, a few times a second.
  GLuint skyFbo_ = 0, skyTex_ = 0;
  gl::Shader copyProgram_;
  int skyW_ = 0, skyH_ = 0;
  float skyDrawnRotation_ = 1e30f, skyDrawnAt_ = -1e30f;
  int skyDrawnPreset_ = -1;
  static constexpr int kSkyBands = 6;
  int skyBand_ = kSkyBands;  // the next band of a repaint in progress; kSkyBands: none
  int skyRows0_ = 0, skyRows1_ = 0;  // this frame's repaint, as planned
  int skyFrom_ = 0;                  // the lowest row of the repaint in progress
  /// The sky's fragment shader with the parts in the bits of `parts` (kSkyParts).
  static std::string SkySource(unsigned parts);
  static constexpr const char* kSkyParts[4] = {"STARS", "AURORA", "SUN", "CLOUDS"};
  static constexpr unsigned kEveryPart = 15;
  /// The kSkyParts bits of what a preset has.
  static unsigned SkyParts(const SkyPreset& s);
  /// The program for a sky of these parts (the one of every part should it fail to build).
  const gl::Shader& SkyProgram(unsigned parts);
  std::array<gl::Shader, kEveryPart + 1> skyPrograms_;
  std::array<bool, kEveryPart + 1> skyFailed_{};
  /// Draws the sky program `p` over the rows `rows0` to `rows1` of the half-resolution sky; the
  /// sampler it reads is set here, as it decides the code a software rasteriser makes for the draw.
  void PaintSky(const gl::Shader& p, int rows0, int rows1);
  /// The rows from the bottom of the half-resolution sky that time does not change.
  int TimelessRows(float tanX, float tanY) const;
  // The last drawn frame's signature; a frame with the same one is not drawn again.
  std::vector<uint8_t> signature_, drawnSignature_;
  size_t signatureHead_ = 0;  // bytes before the models' part, which has the same size for each
  // The part redrawn: of the scene (region_) and of the target (shown_). Only the software path
  // keeps a picture of its own to redraw a part of; the others redraw all of it.
  damage::Tracker damage_;
  damage::Region region_, shown_;
  std::vector<char> itemSame_;
  std::vector<damage::Box> itemBoxes_;
  std::vector<damage::Bounds> itemPlaced_;
  // The shadow map is kept too, and redrawn where moving models are seen from the light.
  damage::Tracker shadowDamage_;
  damage::Box shadowRegion_;
  std::vector<damage::Box> shadowBoxes_;
  bool keepsTarget_ = false;
  bool drawnValid_ = false;
  bool particlesShown_ = false;  // the last drawn frame had particles on it
  // The 2D layer's picture (premultiplied) and the screen rectangles it covers.
  GLuint layerFbo_ = 0, layerTex_ = 0;
  int layerW_ = 0, layerH_ = 0;
  std::vector<glm::ivec4> layerCover_;  // x, y from the bottom, width, height
  GLuint particleVao_ = 0, particleVbo_ = 0;
  size_t particleCapacity_ = 0;
  // The pieces (0) and the glints (1), linked when first drawn.
  std::array<gl::Shader, 2> particlePrograms_;
  /// Sets the state the pieces (0) or the glints (1) are drawn in, over the scene's target.
  void ParticleState(int kind);

  // A software rasteriser (and many a GPU driver) compiles a program's code for the state it is
  // drawn in at its first draw there, which stalls that frame for a tenth of a second or more: the
  // first burst of confetti at a win, the first level of a sky unlike those seen before. Those are
  // drawn ahead, in their state, over no pixels: a scene's own effects on its first frame, and the
  // rest one at a time on frames that draw nothing once the screen has stood still a while. A sky
  // whose own program is not drawn yet is drawn by a drawn one with more parts meanwhile.
  /// One such program drawn; false when none is left.
  bool WarmAhead();
  /// The pieces' (0) or the glints' (1) program drawn ahead; false when it was drawn before.
  bool WarmParticles(int kind);
  /// The program of a sky of these parts drawn ahead; false when it was drawn before.
  bool WarmSky(unsigned parts);
  /// The state a frame that drew nothing leaves.
  void LeaveWarmed();
  /// The parts of the program that draws a sky of `parts` now: its own once drawn, else a drawn
  /// one with more (a part whose amount is 0 adds nothing), else its own.
  unsigned SkyFor(unsigned parts) const;
  static constexpr int kStillBeforeWarming = 20;  // frames in which nothing but the sky changed
  int stillFrames_ = 0;
  uint32_t drawnScene_ = ~0u;  // the sky's generation at the last Draw: a new one is a new scene
  enum class SceneWarm { Done, Now, NextFrame };
  bool keepsCompiles_ = false;
  SceneWarm sceneWarm_ = SceneWarm::Done;  // the scene's own programs, drawn ahead on a drawn frame
  std::array<bool, kEveryPart + 1> skyDrawn_{};  // by parts
  std::array<bool, 2> particleDrawn_{};

  Part sphere_, sphereLow_;  // the low one for balls a few pixels across
  float pixelsPerMetre_ = 100;
  gl::Shader litInstanced_, depthInstanced_;
  GLuint instanceVbo_ = 0;
  gl::Shader litTraced_, depthTraced_;
  gl::Shader litTracedPlain_;  // software rasteriser: the balls without a pattern
  GLuint tracedVao_ = 0;
  gl::Shader litVertex_;  // matte, plain meshes on a software rasteriser: lit at the corners
  gl::Shader litVertexBare_;  // the same without the shadow read, for models shadowed only at full quality
  bool traced_ = false;  // round spheres traced on quads instead of drawn as meshes
  size_t instanceCapacity_ = 0;
  std::vector<glm::mat4> instances_;
};

}  // namespace vx::engine
