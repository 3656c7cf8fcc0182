#pragma once
// Daviv3I: the software 3D viewer. It holds a scene of objects (vertices, polygons,
// point markers, text labels), places it in the view frame, projects it with a simple
// perspective, depth-sorts the polygons far to near (painter's algorithm) and draws
// them wireframe, flat, gradient-shaded or textured into its own back buffer, which it
// copies to the host picture box.
//
// The terrain library holds a viewer as a late-bound Object and calls Count,
// NewObject, AddVertex, NewPoly, AddPolyVert, Add3DLine, NormalizeScene, AutoCenter
// and DrawScene by name, matched without regard to case (see Members()); the program
// calls it typed.
//
// Numbering: objects, an object's vertices and polygons, a polygon's corners and the
// labels count from 1. A number outside 1..its count raises Error 9 (what the member
// changed before that stays changed). Angles are table units, hundredths of a radian,
// 0..629. Colours are 0x00BBGGRR.
//
// Each viewer owns its scene, its labels and its texture pool; the sine and cosine
// tables and the canvas library's printing switch are shared by the process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "drawing/canvas/geometry_types.h"
#include "drawing/canvas/vector3d.h"

namespace mdv::platform {
class HostSurface;
}  // namespace mdv::platform

namespace mdv::drawing {

class SURFACE;
class TriangleTexture;
struct DepthKey;

// Render modes.
inline constexpr std::int32_t kRenderWireframe = 0;
inline constexpr std::int32_t kRenderFlat = 1;
inline constexpr std::int32_t kRenderGradient = 2;
inline constexpr std::int32_t kRenderTextured = 3;

// The BufferState that routes wireframe and flat drawing to the capture canvas.
inline constexpr const char* kStartCapture = "StartCapture";

// A picture handed to NewPoly as a texture: Handle identifies it in the texture pool
// (one pool entry per picture), MakeTexture copies it into a new texture mapper.
class TexturePicture {
 public:
  virtual ~TexturePicture() = default;
  virtual std::int32_t Handle() const = 0;
  virtual std::shared_ptr<TriangleTexture> MakeTexture() const = 0;

 protected:
  TexturePicture() = default;
  TexturePicture(const TexturePicture&) = default;
  TexturePicture& operator=(const TexturePicture&) = default;
};

struct SceneVertex {
  Point4D ModelPos;  // as given; W is 1
  Point4D ViewPos;   // after the object's transform, current frame
  float ScreenX = 0;
  float ScreenY = 0;
  std::int32_t LabelIndex = 0;  // 0, or the vertex's label
  std::int32_t PointColor = 0;
  bool IsPoint = false;  // drawn as a point marker
};

// Texture coordinates of one corner, in texture repeats.
struct TexCoord {
  float u = 0;
  float v = 0;
};

struct ScenePolygon {
  std::int32_t VertexCount = 0;  // corners
  std::int32_t TexCount = 0;     // texture coordinate pairs (AddPolyVert adds one)
  Point4D ViewPlane;             // nx, ny, nz, d in X, Y, Z, W; current frame
  Point4D ModelPlane;            // from NormalizeScene
  std::int32_t Color = 0;        // 0 draws light green in wireframe
  std::int32_t TextureIndex = 0; // 0, or the polygon's texture pool entry
  // Where the corners and texture coordinates lie in the object's pools.
  std::int32_t CornerOffset = 0;
  std::int32_t CornerCapacity = 0;
  std::int32_t TexOffset = 0;
  std::int32_t TexCapacity = 0;
};

struct SceneObject {
  std::vector<SceneVertex> Vertices;    // vertex k is Vertices[k - 1]
  std::vector<ScenePolygon> Polygons;   // polygon k is Polygons[k - 1]
  // Corner blocks of all polygons: corners are appended to a polygon in any order, and
  // one pool per object keeps a large mesh to a few allocations.
  std::vector<std::int32_t> CornerPool;
  std::vector<TexCoord> TexPool;
  // Vertices with a label or a point marker, ascending: what DrawPoly decorates.
  std::vector<std::int32_t> Decorated;
  Matrix4 Matrix;   // model to view, rebuilt every frame
  Box3D6 ModelBox;  // set by NormalizeScene; all zero until then

  std::int32_t VertexCount() const { return static_cast<std::int32_t>(Vertices.size()); }
  std::int32_t PolyCount() const { return static_cast<std::int32_t>(Polygons.size()); }
  // Error 9 outside 1..count. Inline: the pipeline reaches every corner through them.
  SceneVertex& Vertex(std::int32_t k) {
    if (k < 1 || static_cast<std::size_t>(k) > Vertices.size()) OutOfRange();
    return Vertices[static_cast<std::size_t>(k) - 1];
  }
  const SceneVertex& Vertex(std::int32_t k) const {
    if (k < 1 || static_cast<std::size_t>(k) > Vertices.size()) OutOfRange();
    return Vertices[static_cast<std::size_t>(k) - 1];
  }
  ScenePolygon& Polygon(std::int32_t k) {
    if (k < 1 || static_cast<std::size_t>(k) > Polygons.size()) OutOfRange();
    return Polygons[static_cast<std::size_t>(k) - 1];
  }
  const ScenePolygon& Polygon(std::int32_t k) const {
    if (k < 1 || static_cast<std::size_t>(k) > Polygons.size()) OutOfRange();
    return Polygons[static_cast<std::size_t>(k) - 1];
  }
  // Vertex number of corner k (1..VertexCount of the polygon) and the k-th texture
  // coordinate pair (1..TexCount); Error 9 outside.
  std::int32_t Corner(const ScenePolygon& p, std::int32_t k) const {
    if (k < 1 || k > p.VertexCount) OutOfRange();
    return CornerPool[static_cast<std::size_t>(p.CornerOffset) + static_cast<std::size_t>(k) - 1];
  }
  const TexCoord& Tex(const ScenePolygon& p, std::int32_t k) const;

 private:
  [[noreturn]] static void OutOfRange();
};

struct SceneLabel {
  std::string Text;
  std::string FontName;
  double FontSize = 0;
  std::int32_t Color = 0;
};

class Daviv3I : public base::Dispatch<Daviv3I> {
 public:
  // A new viewer: angles 158 and 50, an empty scene, no target.
  Daviv3I();
  ~Daviv3I() override;
  Daviv3I(const Daviv3I&) = delete;
  Daviv3I& operator=(const Daviv3I&) = delete;

  // ---- Public variables ----------------------------------------------------------------
  std::int32_t Count = 0;  // objects; NewObject adds one, ClearScene sets 0
  std::int32_t RenderMode = kRenderWireframe;
  bool CullMode = false;    // skip polygons facing away in modes 1..3
  std::string BufferState;  // kStartCapture: draw to the capture canvas
  bool LockXRot = false;    // trackball rotation leaves AngleX (the tilt) alone
  bool LockYRot = false;    // and AngleY (the turn about the ground's vertical)
  double rcolormin = 0;  // light intensity range seen so far
  double rcolormax = 0;
  double Delta = 0;      // intensity to palette index

  // ---- Members in interface order ------------------------------------------------------
  // "object|polygon" of the polygon under pixel (xs1, ys1) in the last frame nearest
  // to the camera; "0|0" when none. Never raises.
  std::string FindObjectAt(float xs1, float ys1);
  void Add3DText(std::int32_t NumObj, double x1, double y1, double z1, const std::string& Text,
                 const std::string& FontName, double FontSize, std::int32_t Color);
  // True when polygon j of object i runs counter-clockwise on the screen (y down) over
  // more of its corner triples than not.
  bool HiddenPoly(std::int32_t i, std::int32_t j);
  // Saves the last drawn frame, stretched to Width x Height (0 keeps the buffer size).
  void SaveToDisk(const std::string& FileName, std::int32_t Width, std::int32_t Height);
  // Points vertex NumVert at a new label; the old one stays in the table unreferenced.
  void Set3DText(std::int32_t NumObj, std::int32_t NumVert, const std::string& Text,
                 const std::string& FontName, double FontSize, std::int32_t Color);
  // Empties the objects and this viewer's labels; textures, camera, light and angles
  // are kept.
  void ClearScene();
  std::int32_t GetVertexCount(std::int32_t nObj) const;
  void AddPolyVert(std::int32_t NumObj, std::int32_t NumPoly, std::int32_t idx, float u = 0,
                   float v = 0);
  void AddVertex(std::int32_t n, double x, double y, double z);
  // The back buffer's background, seen at the next DrawScene.
  void BackColor(std::int32_t color);
  void DrawScene();
  // Appends an empty polygon; a texture picture goes to the pool once. Returns its
  // number.
  std::int32_t NewPoly(std::int32_t NumObj, std::int32_t Color,
                       const std::shared_ptr<TexturePicture>& Texture = nullptr);
  // Prints the scene on one page of the platform's printer, then returns to the
  // picture box (light and camera from AutoCenter). On an error the printer switch goes
  // off, the page is discarded and the back buffer returns to the picture box. Error 91
  // before Init.
  void Print3D();
  // Captures the wireframe or flat drawing of the scene on a canvas of PictureBox and
  // shows the print preview of it; returns when the preview closes and the viewer has
  // drawn the scene again. Error 91 for no picture box.
  void PrintPreview(const std::shared_ptr<platform::HostSurface>& PictureBox,
                    const std::string& Language = {});
  // The angle := value rounded half to even, wrapped into 0..629 with period 629
  // (630 -> 1, -1 -> 628, 1259 -> 1). Error 6, angle unchanged, outside the 16-bit range.
  void RotAngleX(float value);
  void RotAngleY(float value);
  // The tilts a trackball drag keeps to: from the side (kTiltSide) to straight down
  // (kTiltTop), so the ground is never seen from below, where the plan shows mirrored.
  static constexpr std::int16_t kTiltSide = 157;
  static constexpr std::int16_t kTiltTop = 314;
  // Starts a drag: action 0 rotate, 1 pan, 2 zoom.
  void TrackBall_Init(float x, float y, std::int32_t Action);
  // One trackball step for the pointer at (x, y), measured from the drag start.
  void TrackBall_Run(float x, float y);
  // Projects object n: ScreenX, ScreenY of its vertices from their ViewPos.
  void SetView(std::int32_t n);
  std::int32_t NewObject();
  // Every object's ModelBox and every polygon's planes (from its first three corners;
  // Error 9 for a polygon with fewer).
  void NormalizeScene();
  void AddTriangle(std::int32_t NumObj, double x1, double y1, double z1, double x2, double y2,
                   double z2, double x3, double y3, double z3, std::int32_t Color);
  // A segment: two vertices and the polygon (n-1, n, n).
  void Add3DLine(std::int32_t NumObj, double x1, double y1, double z1, double x2, double y2,
                 double z2, std::int32_t Color);
  void Add3Dpoint(std::int32_t NumObj, double x1, double y1, double z1, std::int32_t Color);
  // Size of the scene box; (-2e30, -2e30, -2e30) for an empty scene.
  void GetSceneDimension(double& x, double& y, double& z) const;
  // The scene box over objects 1..Count; (1e30, ..., -1e30, ...) for an empty scene.
  void GetSceneExtents(double& xmin_, double& ymin_, double& zmin_, double& xmax_,
                       double& ymax_, double& zmax_) const;
  // Light and camera fitted to the scene size.
  void AutoCenter();
  void SetCamera(double x, double y, double z);
  // One polygon's outline, then the object's labels and point markers.
  void DrawPoly(std::int32_t nObj, std::int32_t nPoly);
  // One polygon filled with colour c.
  void DrawFilledPoly(std::int32_t nObj, std::int32_t nPoly, std::int32_t c);
  void SetLight(double x, double y, double z);
  // Binds the viewer to a picture box (its ScaleMode becomes pixels) and creates the
  // back buffer at its size. Error 91 for none. Call Resize afterwards.
  void Init(const std::shared_ptr<platform::HostSurface>& Pic);
  // Re-creates the back buffer at the target's size and sets the projection. Error 91
  // before Init.
  void Resize();
  // Unit normal (p1 - p2) x (p1 - p3) of the triangle; zero for a degenerate one.
  void TriangleNormal(double x1, double y1, double z1, double x2, double y2, double z2,
                      double x3, double y3, double z3, double& nx, double& ny,
                      double& nz) const;

  // ---- State for the host and tests ----------------------------------------------------
  std::int16_t AngleX() const { return angle_x_; }
  std::int16_t AngleY() const { return angle_y_; }
  const Point4D& Camera() const { return camera_; }
  const Point4D& Light() const { return light_; }
  const Point4D& SceneCentre() const { return scene_centre_; }
  float ProjScale() const { return proj_scale_; }
  float OffsetX() const { return offset_x_; }
  float OffsetY() const { return offset_y_; }
  std::int32_t LabelCount() const { return static_cast<std::int32_t>(labels_.size()); }
  // Error 9 outside 1..LabelCount.
  const SceneLabel& Label(std::int32_t i) const;
  std::int32_t TextureCount() const { return static_cast<std::int32_t>(textures_.size()); }
  // Error 9 outside 1..Count.
  const SceneObject& SceneObjectAt(std::int32_t n) const;
  SURFACE& Surface() { return *surface_; }

  // The late-bound member table.
  static std::vector<base::DispatchMember<Daviv3I>> Members();

 private:
  friend struct Daviv3ITestPeer;

  struct TextureEntry {
    std::int32_t Handle = 0;
    std::shared_ptr<TriangleTexture> Texture;
  };
  // One entry of the draw list.
  struct DrawEntry {
    std::int32_t Object;
    std::int32_t Poly;
  };
  // A polygon of a flat or gradient frame as it will be drawn, gathered in scene order
  // with its depth key, so that drawing in depth order reads one small record instead
  // of the polygon, its corners and their vertices. Gathered: a triangle (flat) or a
  // polygon of three corners or more (gradient); the others are drawn from the scene.
  struct GatheredPoly {
    float X[3];
    float Y[3];
    std::int32_t Color;
    std::int16_t Shade[3];  // flat: the polygon's in [0]; gradient: each corner's
    bool Gathered;
  };

  SceneObject& Obj(std::int32_t n);
  const SceneObject& Obj(std::int32_t n) const;
  std::int32_t AppendVertex(SceneObject& o, double x, double y, double z);
  std::int32_t AppendLabel(const std::string& Text, const std::string& FontName,
                           double FontSize, std::int32_t Color);
  std::int32_t FindOrAddTexture(const TexturePicture& Texture);
  static void AppendCorner(SceneObject& o, ScenePolygon& p, std::int32_t idx);
  static void AppendTexCoord(SceneObject& o, ScenePolygon& p, float u, float v);

  // Pipeline steps.
  void ComputeSceneCentre();
  void TransformObject(std::int32_t i);
  // Turns about the ground's vertical by `turn`, then tilts by `tilt` (table units).
  void RotateObject(SceneObject& o, std::int32_t tilt, std::int32_t turn) const;
  void TransformVertices(SceneObject& o);
  void ComputeShadeRange();
  std::int32_t ShadeIndex(const Point4D& v) const;
  // depth_keys_ of the list in list order and, for gather = kRenderFlat or
  // kRenderGradient, gathered_; raises the errors of bad polygons.
  void ComputeDepthKeys(const std::vector<DrawEntry>& list, std::int32_t gather);
  void DepthSort(std::vector<DrawEntry>& list);
  void DrawGradientPoly(std::int32_t i, std::int32_t j);
  void DrawTexturedPoly(std::int32_t i, std::int32_t j);
  void DrawDecorations(const SceneObject& o);
  // The wireframe of object i, without decorations, into the back buffer.
  void DrawWireObject(std::int32_t i);
  // A flat or gradient frame's polygons into the back buffer, in the order of the
  // sorted depth_keys_ over `list` and gathered_.
  void DrawGathered(const std::vector<DrawEntry>& list, std::int32_t mode);
  // DrawFilledPoly's back-buffer path.
  void FillPolygon(const SceneObject& o, const ScenePolygon& p, std::int32_t c);
  bool Capturing() const;

  void TrackBallStep(float x, float y);

  std::vector<SceneObject> objects_;
  std::vector<SceneLabel> labels_;
  std::vector<TextureEntry> textures_;
  // Receives wireframe and flat drawing while BufferState is kStartCapture: a canvas
  // reached by member name (ScaleHeight, dwLine, dwPolyGon, dwPrint, FontName,
  // DrawWidth).
  std::shared_ptr<base::Object> canvas_;
  std::shared_ptr<platform::HostSurface> target_;
  std::unique_ptr<SURFACE> surface_;
  std::vector<const SceneVertex*> corner_buffer_;  // reused by FillPolygon
  // Working room of the frame, kept from one frame to the next.
  std::vector<DrawEntry> draw_list_;
  std::vector<DrawEntry> sorted_entries_;
  std::vector<DepthKey> depth_keys_;
  std::vector<DepthKey> depth_scratch_;
  std::vector<GatheredPoly> gathered_;
  // Draws flat and gradient frames polygon by polygon from the scene, as capture does:
  // the tests' reference for the gathered drawing.
  bool plain_frames_ = false;
  std::int16_t angle_x_ = 158;
  std::int16_t angle_y_ = 50;
  Point4D scene_centre_;
  Point4D camera_;
  float proj_scale_ = 0;
  float offset_x_ = 0;
  float offset_y_ = 0;
  Point4D light_;
  double track_start_x_ = 0;
  double track_start_y_ = 0;
  std::int32_t track_action_ = 0;
};

// The rotation angle wrapped into 0..629: values in range are kept, larger ones map to
// 1..629 and negative ones to 0..628, each with period 629.
std::int16_t WrapAngle(double a);

}  // namespace mdv::drawing
