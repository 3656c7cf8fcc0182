#pragma once
// The scene engine a host window drives: the device on the host's picture box or form,
// a scene of frames and meshes under one root with flat 1-based frame and mesh lists
// (an ID is a list position, 0 none; names compare without regard to case, the first
// match wins), lights, the look-at camera, pointer drags that turn and move a frame,
// picking and the scene file. Typed, and late-bound by name with the members in
// interface order (Members()).
//
// Kept on purpose: Frame_Scale and the cylinder and polygon shapes rebuild the frame's
// matrix from its components, so earlier Frame_Translate / Frame_Rotate moves are lost.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "scene3d/device/device.h"
#include "scene3d/frame.h"
#include "scene3d/mesh_builder.h"
#include "scene3d/mesh_node.h"

namespace mdv::platform {
class HostSurface;
}

namespace mdv::scene3d {

enum csInit : std::int32_t {
  IM_SetupHAL = -1,
  IM_SetupREF = -2,
  IM_SetupSW = -3,
  IM_ErrCanvasScaleMode = 11,
  IM_ErrInitFailed = 12,
  IM_ErrInvalidCanvas = 13,
  IM_Windowed = 30,
  IM_FullScreen = 31,
  IM_AskDevice = 32,
};
enum cLightType : std::int32_t { ltPoint = 1, ltSpot = 2, ltDirectional = 3 };
enum csEditstate : std::int32_t {
  esLeftRotateRightMove = 0,
  esRotate = 1,
  esMove = 2,
  esZoom = 3,
  esSelection = 4,
  esUseKeys = 5,
};

class cLand;

struct Line3D {
  D3DVECTOR From, To;
  std::int32_t Color = 0;
};

class Dx8Engine : public base::Dispatch<Dx8Engine> {
 public:
  Dx8Engine();
  ~Dx8Engine();
  Dx8Engine(const Dx8Engine&) = delete;
  Dx8Engine& operator=(const Dx8Engine&) = delete;

  // ---- public variables ------------------------------------------------------------------
  std::int32_t EditState = esLeftRotateRightMove;
  float LinearSpeed = 0, RotationSpeed = 0, InertiaSpeed = 0, MinPositionY = 0, ClipDepth = 0;
  bool LockRootFrame = false, SkyEnabled = false, init_once = false;
  std::string MoveSingleFrame;
  std::int32_t LightsCount = 0;
  // The light InitDevice adds: from above, out of the north and a little west.
  static constexpr float kDefaultLightDirection[3] = {0.6f, -1.5f, -1.0f};
  std::int32_t nlines = 0;
  // Stored only: InitDevice takes its mode as an argument.
  std::int16_t InitMode = 0;
  // The mesh builder the host fills and resolves.
  MeshBuilder xMesh;
  // The text TIN loader on this engine's builder, made on first read; LoadLand uses a
  // fresh one and lets it go when the load succeeds.
  std::shared_ptr<cLand> xLand();
  void xLand(std::shared_ptr<cLand> value) { xland_ = std::move(value); }
  // xMesh as an object: shares the engine's ownership when the engine is held by a
  // shared pointer (always so when it is reached by name).
  std::shared_ptr<base::Object> MeshBuilderObject();

  // ---- device and lifecycle --------------------------------------------------------------
  // A picture box or form (a host surface) in pixels; 13 for any other object, 11 for
  // another scale mode, 12 when no device starts; -1 / -2 / -3 for the device type.
  csInit InitDevice(base::Object* Window, std::int32_t InitMode);
  void Deactivate();
  // Resets the device to the host's size, re-applies the states and sends every listed
  // light again; the default light is added once per InitDevice.
  void Window_Resize();
  std::int32_t DeviceMode() const;
  std::string Version() const;
  bool Pause() const;
  void Pause(bool value);
  void BackColor(std::int32_t value);
  std::int32_t BackColor() const { return clear_colour_; }
  void CullMode(std::int32_t value);
  void RenderMode(std::int16_t value);
  void MediaPath(const std::string& value);
  void DXCallback(std::int32_t event_id);
  bool Ready() const { return ready_; }

  // ---- rendering -----------------------------------------------------------------------
  // One frame: nothing while paused or without a device; a device that can be reset is
  // reset first; the scene is always ended, also when a step fails.
  void DrawScene();
  void UpdateNormals(std::int16_t Flip = 0);
  // A picture stretched over the view behind the scene, over the sky. A missing file
  // or an empty path removes it and keeps the stored path. The picture is stretched
  // again to each new size of the view.
  void BackGroundImage(const std::string& path);
  const std::string& BackGroundImage() const { return background_image_; }
  // An X file as the sky, turned only about the vertical by drags; a name without a
  // folder ("x:" second or "/" first) is read in the media folder. Error 5 when it
  // cannot be read (the previous sky stays).
  void AddSkyMap(const std::string& SkyFile, const std::string& frame);
  CD3DFramePtr Sky() const { return sky_; }
  void SetupVertexFog(std::int32_t Color, std::int32_t Mode, bool UseRange, float Density = 0);
  void Globalillumination(std::int16_t value);
  std::int32_t AmbientColor() const { return ambient_; }

  // ---- lights ---------------------------------------------------------------------------
  // Indexes 1 … LightsCount; error 9 outside.
  std::int32_t Light_Add(std::int32_t LightType);
  void Light_Color(std::int32_t Index, std::int32_t Ambient, std::int32_t Diffuse, std::int32_t Specular);
  void Light_Direction(std::int32_t Index, float x, float y, float z);
  void Light_Position(std::int32_t Index, float x, float y, float z);
  void Light_Range(std::int32_t Index, float Range);
  void Light_Attenuation(std::int32_t Index, float a0, float a1, float a2);
  void Light_SetSPOT(std::int32_t Index, float FallOff, float Theta, float Phi);
  void Light_Update(std::int32_t Index, bool OnOff);
  const D3DLIGHT8& Light(std::int32_t Index) const;

  // ---- camera and input ------------------------------------------------------------------
  void SetCameraView(float x, float y, float z);
  void GetCameraView(float& x, float& y, float& z) const;
  // The projection's near and far planes (1 and 3000 at start), kept across resets.
  // Error 5 unless 0 < near < far.
  void ClipPlanes(float z_near, float z_far);
  // The eye of the look-at camera (not the fly camera's position).
  D3DVECTOR GetCameraPosition() const { return eye_; }
  // The device's view turned by yaw x1, pitch y1 and roll z1 (degrees) after the
  // look-at view; the other arguments are not used. Lasts until the next camera change,
  // resize or fly-camera step. Nothing without a device.
  void SetCamera(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);
  // A window message for the engine: none is handled.
  void MouseHandle(std::int16_t uiMsg, std::int16_t Button, std::int16_t Shift, float x, float y);
  // Moves the eye with the pointer since the last pointer position (a drag of the view's
  // height moves it by the eye's distance from the origin's plane), still looking at the
  // origin; (x, y) becomes the last position.
  void MousePan(float x, float y);
  // Error 9 for a key code outside 0 … 256.
  void Window_KeyDown(std::int32_t KeyCode);
  void Window_KeyUp(std::int32_t KeyCode);
  void Window_MouseDown(std::int32_t Button, std::int32_t Shift, float x, float y);
  void Window_MouseMove(const std::string& strAction, const std::string& strAxe, std::int32_t Button,
                        std::int32_t Shift, float x, float y);
  void Window_MouseUp(std::int32_t Button, std::int32_t Shift, float x, float y);

  // ---- frames ---------------------------------------------------------------------------
  // The empty scene with its root "Root"; lights and camera stay.
  void ClearScene();
  std::int16_t newFrame(const std::string& FrameName);
  std::int16_t NewChildFrame(const std::string& MainFrame, const std::string& FrameName);
  std::int16_t GetFrameID(const std::string& FrameName) const;
  // A number 0 … Mesh_Count is taken as the ID itself.
  std::int16_t GetMeshID(const std::string& MeshName) const;
  std::int16_t Frame_Count() const { return static_cast<std::int16_t>(frames_.size()); }
  std::int32_t Mesh_Count() const { return static_cast<std::int32_t>(meshes_.size()); }
  std::string Frame_Name(std::int16_t id) const;
  void Frame_Name(std::int16_t id, const std::string& value);
  CD3DFramePtr Frame_GetObject(std::int16_t i) const;
  CD3DMeshPtr Mesh_GetObject(std::int16_t i) const;
  CD3DFramePtr Root() const { return root_; }
  bool Frame_Visible(const std::string& FrameName) const;
  void Frame_Visible(const std::string& FrameName, bool value);
  void Frame_Translate(const std::string& FrameName, float x, float y, float z);
  void Frame_Rotate(const std::string& FrameName, float x, float y, float z, float Angle);
  void Frame_Scale(const std::string& Name, float Scala);
  void Frame_GetBoundingBox(const std::string& FrameName, float& xmin, float& ymin, float& zmin,
                            float& xmax, float& ymax, float& zmax) const;
  void Frame_Remove(const std::string& FrameName);
  // The top-level frame holding the named frame or mesh; the name itself when it is
  // top-level or unknown.
  std::string Frame_GetRoot(const std::string& FrameName) const;
  bool Frame_Select(const std::string& FrameName) const;
  void Frame_Select(const std::string& FrameName, bool value);
  bool Frame_BoundingBoxEnabled(const std::string& FrameName) const;
  void Frame_BoundingBoxEnabled(const std::string& FrameName, bool value);
  // Hides the gizmo as well.
  void ClearSelections();
  // A tree view (a control with Nodes: a top node "Root" / "Scena", then the scene) or a
  // list box (AddItem); any other object is left alone.
  void ShowObjectTree(base::Object& Control);
  // The frame (ObjType 0 or 1) or mesh (0 or 2) whose TreeKey is Key; ObjType becomes 1
  // or 2. Empty, ObjType unchanged, when none has it.
  std::string GetObjectByKey(const std::string& Key, std::int32_t& ObjType) const;
  std::string GenerateHandle() const;
  static std::int32_t InvertRGB(std::int32_t Color);

  // ---- knots, pivot and the axes gizmo (names not found: nothing) ----------------------
  void Frame_SetPivot(const std::string& FrameName, float x, float y, float z);
  void Frame_UpdateKnots(const std::string& FrameName);
  void Frame_KSetOrg(const std::string& FrameName, std::int32_t value);
  void Frame_KMove(const std::string& FrameName, float x, float y, float z);
  void Frame_KRotate(const std::string& FrameName, float x, float y, float z);
  // "move", "rotate" or "scale" about knot Knot; with Copy on a copy named after the
  // frame with its trailing number raised until no frame has the name (Pier → Pier2
  // while Pier1 exists).
  void Frame_KAction(const std::string& FrameName, const std::string& Action, std::int32_t Knot, float x,
                     float y, float z, bool Copy);
  // Sizes the gizmo by the top-level frame holding frame s (s becomes its ID) and puts
  // it on that frame's matrix. Error 9 for an s outside the frame list.
  void ResetAxes(std::int16_t& s);
  // The gizmo's frame and mesh names under pixel (x, y) ("AYArrow"); untouched when the
  // gizmo is hidden or missed.
  void GetAxeFromXY(float x, float y, std::string& FrameName, std::string& MeshName);
  // The point through the frame's matrices as the last frame update left them.
  void Frame_TransformCoord(const std::string& FrameName, float& x, float& y, float& z) const;
  CD3DFramePtr Gizmo() const { return gizmo_; }

  // ---- meshes ---------------------------------------------------------------------------
  std::int16_t NewMesh();
  // The frame by FrameID when not 0 (0 when past Frame_Count), else by name; the mesh
  // gets normals, the name and a default material. The mesh ID, or 0.
  std::int16_t AddUserMesh(const std::string& FrameName, const std::string& Name, D3DXMeshPtr Mesh,
                           std::int32_t FrameID = 0);
  void AddShapeSphere(const std::string& FrameName, const std::string& Name, float Radius,
                      std::int32_t Slices, std::int32_t Stacks);
  void AddShapeCylinder(const std::string& FrameName, const std::string& Name, float Length,
                        float Radius, std::int32_t Slices, std::int32_t Stacks);
  void AddPolygon(const std::string& FrameName, const std::string& Name, std::int32_t Lenght,
                  std::int32_t Sides);
  // Moves the frame by half the box and places the gizmo on it.
  void AddBox(const std::string& FrameName, const std::string& Name, double x, double y, double z);
  // MatID past the material count appends one slot and becomes its number. Alpha < 0:
  // omitted (1.0).
  void Mesh_AddMaterial(const std::string& IDMesh, std::int32_t& MatID, std::int32_t Ambient,
                        std::int32_t Diffuse, std::int32_t Specular, float Power = 1.0f,
                        float Alpha = -1, std::int32_t MeshID = 0);
  void Mesh_AddTexture(const std::string& MeshName, std::int32_t MatID, const std::string& strFile,
                       std::int16_t mapMode = 1);
  void Mesh_SetColor(const std::string& IDMesh, std::int16_t ColorIdx, std::int16_t Alpha);
  void Mesh_Translate(const std::string& MeshName, float x, float y, float z);
  // Queries read the copies of the last Mesh_ExposeData; names resolve on every call.
  void Mesh_ExposeData(const std::string& MeshID);
  std::int32_t Mesh_GetNumFaces(const std::string& MeshID) const;
  std::int32_t Mesh_GetIndexCount(const std::string& MeshID) const;
  std::int32_t Mesh_GetVertexCount(const std::string& MeshID) const;
  // FaceNum from 1.
  void Mesh_GetFaceT(const std::string& MeshID, std::int32_t FaceNum, std::int32_t& a, std::int32_t& b,
                     std::int32_t& c) const;
  void Mesh_GetVertex(const std::string& MeshID, std::int32_t VertexIndex, float& x, float& y, float& z) const;
  std::string Mesh_GetParentFrame(const std::string& MeshID) const;
  void Mesh_SelectFace(const std::string& MeshID, std::int32_t FaceId);
  void Mesh_SetMaterialOverride(const std::string& IDMesh, std::int32_t Ambient, std::int32_t Diffuse,
                                std::int32_t Specular, float Power);
  void Add3DLine(float x1, float y1, float z1, float x2, float y2, float z2, std::int32_t Color);
  const std::vector<Line3D>& Lines() const { return lines_; }

  // ---- picking (nothing without a device) ------------------------------------------------
  // The nearest hit's face (from 1) with its frame and mesh names; 0 and the names
  // untouched when nothing is hit.
  std::int32_t PickSelectFace(float x, float y, std::string& FrameName, std::string& MeshName);
  void GetObjectsFromXY(float x, float y, std::string& FrameName, std::string& MeshName);
  void PickSelect(float x, float y);
  void Get3DPointFromXY(float x, float y, float& NearX, float& NearY, float& NearZ, float& FarX,
                        float& FarY, float& FarZ);

  // ---- files -----------------------------------------------------------------------------
  // Written beside the file and renamed over it, so a failed save keeps the old one.
  void SaveScene(const std::string& file, bool Crypt = false);
  // Clears the scene first (lights and camera stay); a version other than 1 is refused
  // with a message. Pause is cleared on every exit.
  void OpenScene(const std::string& file);
  void OpenSceneFromStream(std::istream& in, const std::string& file);
  // A new frame FrameName (under RootFrame when given) holding the X file's frames and
  // meshes. Pause is cleared on every exit; a failed load raises after that.
  void LoadXFile(const std::string& strFile, const std::string& FrameName,
                 const std::string& RootFrame = "");
  // The text TIN file resampled into xMesh (nothing is added to the scene). Pause and
  // the hourglass are cleared on every exit.
  void LoadLand(const std::string& DelaunayFile);

  static std::vector<base::DispatchMember<Dx8Engine>> Members();

 private:
  void RestoreRenderStates();
  void SendLights();
  void StretchBackground();
  void DrawAxisLine(const D3DVECTOR& from, const D3DVECTOR& to, std::int32_t colour);
  void RegisterFrameTree(const CD3DFramePtr& frame);
  // One step of the fly camera steered by the held keys; only while EditState is 5.
  void UpdateKeyboardCamera();
  void BuildAxesGizmo(float& size);
  static std::string NextFrameName(const std::string& name);
  void ManipulateFrame(std::int32_t x, std::int32_t y, const std::string& action, const std::string& axe);
  CD3DFramePtr FrameByName(const std::string& name) const;
  CD3DMeshPtr MeshByName(const std::string& name) const;
  CD3DMeshPtr AddShape(const std::string& FrameName, const std::string& Name, D3DXMeshPtr mesh);
  D3DLIGHT8& LightAt(std::int32_t Index);

  platform::HostSurface* host_ = nullptr;
  // The host bound by a late-bound InitDevice, kept alive with the engine.
  std::shared_ptr<base::Object> host_ref_;
  std::int32_t hwnd_ = 0;
  bool ready_ = false;
  std::int32_t clear_colour_ = 0, ambient_ = 0;
  std::uint32_t cull_ = D3DCULL_NONE;
  CD3DFramePtr root_;
  CD3DFramePtr gizmo_;
  std::vector<CD3DFramePtr> frames_;
  std::vector<CD3DMeshPtr> meshes_;
  std::vector<D3DLIGHT8> lights_;
  std::vector<bool> light_on_;
  std::vector<Line3D> lines_;
  std::string background_image_;
  Direct3DTexturePtr background_picture_;
  std::unique_ptr<Direct3DSurface8> background_;
  CD3DFramePtr sky_;
  D3DVECTOR eye_{0, 0, 0};
  float z_near_ = 1, z_far_ = 3000;
  bool keys_[257] = {};
  // The fly camera: position, yaw and pitch (radians), velocity, turn rates, and the
  // camera matrix of the previous step.
  D3DVECTOR kb_pos_{0, 0, 0}, kb_vel_{0, 0, 0};
  float kb_yaw_ = 0, kb_pitch_ = 0, kb_yaw_rate_ = 0, kb_pitch_rate_ = 0;
  D3DMATRIX kb_camera_ = D3DXMatrixIdentity();
  float last_x_ = 0, last_y_ = 0;
  bool dragging_ = false;
  bool default_light_added_ = false;
  std::shared_ptr<cLand> xland_;
};

// The engine whose InitDevice ran last on this thread; null when none or when it is
// gone. A cLand made without a builder fills this engine's xMesh.
Dx8Engine* CurrentEngine();

}  // namespace mdv::scene3d
