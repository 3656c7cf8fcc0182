#pragma once
// The document of the drawing window: the project's terrain models, drawing objects,
// settings panel and drawing extents, its file, the undo ring and the project
// commands. No window code: what the window does (drawing, the 3D preview, status
// panes, the caption, the model list's control) comes in through the On* seams, which
// the window and the later commands fill in; each does nothing while empty.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "program/workspace/drawing_object.h"
#include "program/workspace/mesh.h"
#include "program/workspace/prop_handler.h"

namespace mdv::drawing {
class Plandrix;
}
namespace mdv::platform {
class FlexGrid;
class HostSurface;
}  // namespace mdv::platform
namespace mdv::terrain {
class Triangulator;
}

namespace mdv::workspace {

// A point list (line, polygon, constraint outline) or a text, picture or DXF insert.
using DrawingObject = std::variant<PointListPtr, std::shared_ptr<cObj>>;

struct DrawingExtentsRecord {
  double xMin = -100, yMin = -100, zMin = 0;
  double xMax = 100, yMax = 100, zMax = 20;
};

// The ribbon's model list as the document fills it (clear, add, count, select).
struct ModelList {
  std::vector<std::string> items;
  int ListIndex = -1;  // 0-based; -1 none
};

// How OpenPrj ended.
enum class OpenResult {
  kOpened,   // the whole file was read
  kRefused,  // not a project (no chunk container, no model, unreadable): nothing changed
  kPartial,  // a payload failed: the project holds what was read before it
  kStopped,  // Esc during the reading: nothing changed
};

inline constexpr int kUndoSlots = 5;

class Document;

// An undo snapshot being written on a thread of its own (Document::Undo_AddAlongside).
// Let go before Document::Undo_Join took it, it stops the writing and leaves no step.
class SnapshotAlongside {
 public:
  ~SnapshotAlongside();
  SnapshotAlongside(const SnapshotAlongside&) = delete;
  SnapshotAlongside& operator=(const SnapshotAlongside&) = delete;
  struct Work;

 private:
  friend class Document;
  SnapshotAlongside(Document& doc, std::unique_ptr<Work> work);
  Document& doc_;
  std::unique_ptr<Work> work_;  // none with Undo off, or once joined
};

class Document {
 public:
  // `box` is the drawing box the canvas draws on (a headless 800 x 600 one when null);
  // `grid` the settings panel's grid (none when null).
  explicit Document(std::shared_ptr<platform::HostSurface> box = nullptr,
                    platform::FlexGrid* grid = nullptr);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // --- State ---------------------------------------------------------------------------
  std::vector<MeshPtr> MeshCollection;  // in creation order
  MeshPtr ActiveMesh;
  std::vector<DrawingObject> DrawingObjects;
  DrawingExtentsRecord DrawingExtents;
  std::string ProjectFileName;  // where Save writes; empty for a new project
  std::string ProjectTitle;     // the caption's path
  bool ProjectChanged = false;
  bool IgnoreScroll = false;
  bool SectionMode = false;
  bool AllSectionsMode = false;
  ModelList DtmCombo;
  bool Win3DChecked = false;  // ribbon toggles 7820 and 7850
  bool AnimateChecked = false;
  std::string AppTitle = "Mendrova";
  std::shared_ptr<platform::HostSurface> Box;
  std::shared_ptr<drawing::Plandrix> CAD;
  std::unique_ptr<terrain::Triangulator> Triangulator;

  PropHandler& Panel() { return *panel_; }
  // The window caption: the title, a blank, ProjectTitle.
  std::string Caption() const { return AppTitle + " " + ProjectTitle; }

  // --- Seams -----------------------------------------------------------------------------
  // The drawing is about to be emptied (New, Open, Undo): what named its items goes.
  std::function<void()> OnClearDrawing;
  std::function<void()> OnRedraw;  // draws the view; Redraw() then marks the project changed
  // True when the window has put this paint off until the running command returns.
  std::function<bool()> OnPaintLater;
  std::function<void()> OnSend3D;
  // The preview built once the running command has returned (at once for a small TIN).
  std::function<void()> OnSend3DLater;
  std::function<void()> OnQ3DClear;
  std::function<void(int plane)> OnSet2DView;
  std::function<void(terrain::TriangleMesh&)> OnSetTrColors;
  std::function<void(ViewSez&)> OnGenerateSection;
  std::function<void(int pane, const std::string& text)> OnSetPanel;
  std::function<void()> OnCaption;
  std::function<void(double max)> OnProgressStart;
  std::function<void(double value)> OnProgressValue;
  std::function<void()> OnModelList;  // DtmCombo changed
  std::function<void(const std::string& short_path)> OnRecentFile;
  // False when the file gave nothing: the project stays as it was, path and title too.
  std::function<bool(const std::string& path)> OnImportSrtm;
  // Save As filters 2 (sections), 3 (2D bitmap), 4 (3D bitmap).
  std::function<void(int filter, const std::string& path)> OnSaveAsOther;
  // Action strings the document passes on ("ID_Selezione" before Save As).
  std::function<void(const std::string& action)> OnAction;
  // An object page's edit (private mode): key and value.
  std::function<void(const std::string& key, const base::Variant& value)> OnObjectProp;

  void Redraw();
  void Send3D();
  void Send3DLater();
  void Q3DClear();
  void SetTrColors(terrain::TriangleMesh& mesh);

  // --- Models -----------------------------------------------------------------------------
  std::string NewMeshName(const std::string& Base) const;
  // Whether a model other than `self` has `name` (without regard to case, as the model
  // lists, the chooser and activation match names).
  bool MeshNameTaken(const std::string& name, const Mesh* self = nullptr) const;
  // `name` when no other model has it, else NewMeshName of it.
  std::string FreeMeshName(const std::string& name, const Mesh* self = nullptr) const;
  // FreeMeshName for a name the user gave: when it is taken, a box says so and which
  // name the survey gets instead.
  std::string FreeMeshNameSaid(const std::string& name, const Mesh* self = nullptr) const;
  // Renames each model whose name an earlier one has (a project from another program,
  // names cut at 100 characters): NewMeshName of its name. Answers the renames, one
  // line each ("old became new"), empty when none.
  std::string MakeMeshNamesUnique();
  void RefreshMeshList();
  void ActivateMesh(const std::string& Name, bool RedoExtents);
  void UnselDTM();
  void SetupDTMExtents();
  // The drawing extents become the active survey's, as Capture extents takes them: its
  // TIN's when it has triangles, else its points'; the settings of the same keys follow.
  // False, everything kept, for a survey with neither (lines only).
  bool ExtentsOfActiveSurvey();

  // --- Settings ---------------------------------------------------------------------------
  void InitAmbiente();
  void ApplySetting(cProp* Prop);
  void Prop_Set(const std::string& key, const base::Variant& Value);
  void RestoreSettings();

  // --- Project file -----------------------------------------------------------------------
  // Writes the whole project through a temporary file beside `File`; throws base::Error
  // on failure, the old file untouched and ProjectFileName unchanged.
  void SavePrj(const std::string& File, bool FromUndo);
  // Replaces the project with the file's; see OpenResult. Shows a message unless opened.
  OpenResult OpenPrj(const std::string& File, bool FromUndo);
  void AzzeraDisegno(bool DoRedraw);
  // Asks whether to save; true: cancel the operation that asked.
  bool CheckChanges();
  void Nuovo();
  void ApriProgetto();
  void mnu_recent();
  void Salva();
  // True when the project was saved; false when cancelled, failed, or when another
  // filter wrote sections or a picture instead.
  bool SavePrjAs();
  void Elimina_Tutti_oggetti();
  // Removes the texts and lines bound to a survey the project no longer holds: a survey
  // removed takes its labels and bound lines with it (they would never be drawn again).
  void DropObjectsOfGoneSurveys();

  // --- Undo -------------------------------------------------------------------------------
  // Answers whether the command goes on. A snapshot that cannot be taken is asked about:
  // go on without an undo step, or stop. With `esc_stops`, the snapshot looks at Esc as
  // it reports and stops there when it was confirmed; without, the key is left to the
  // command's own run. A false answer leaves the ring and the changed flag as they
  // were: the command must stop before it changes anything.
  [[nodiscard]] bool Undo_Add(bool esc_stops = false);
  // Undo_Add(true) for a command that works out its change from copies of what it
  // reads: the snapshot is written on a thread of its own meanwhile, and until
  // Undo_Join the command changes nothing of the project nor builds anything in it
  // (the snapshot reads it all). Undo_Join waits for it, the bar moving and Esc read at
  // least once, and answers as Undo_Add(true) would have: a snapshot that failed is
  // asked about there, before the command changes anything.
  [[nodiscard]] std::unique_ptr<SnapshotAlongside> Undo_AddAlongside();
  [[nodiscard]] bool Undo_Join(std::unique_ptr<SnapshotAlongside> snapshot);
  void Undo_Restore();
  void Undo_Init();
  // Where a step that may change nothing after all begins (an import that brings no
  // point, a run stopped by Esc): the snapshots taken so far and the changed flag.
  struct UndoMark {
    std::uint64_t snapshots = 0;
    bool changed = false;
  };
  UndoMark Undo_Mark() const { return {undo_snapshots_, ProjectChanged}; }
  // The step changed nothing: the snapshot it took goes (the one it replaced in the
  // ring comes back) and the changed flag is as it was at the mark.
  void Undo_TakeBack(const UndoMark& mark);
  int UndoPosition() const { return undo_position_; }
  // Snapshot k (1..5) in this process's own folder.
  std::string UndoFile(int k) const;
  // Where the snapshot the last one replaced waits.
  std::string AsideFile() const;

  // --- Commands ---------------------------------------------------------------------------
  // Runs a command id of the ribbon; false when the id is not the document's.
  bool Execute(int id);
  // Runs an action string (compared without regard to case); false when unknown here.
  bool DoAction(const std::string& action);

 private:
  void SetPanel(int pane, const std::string& text);
  void UpdateCaption();
  bool UndoOn() const;
  // A snapshot begun in its slot of the ring; none with Undo off.
  struct SnapshotSlot {
    int n = 0;
    std::string file;
    bool replaced = false;  // the snapshot it replaces waits in the aside file
    bool was_changed = false;
  };
  std::optional<SnapshotSlot> BeginSnapshot();
  // The snapshot was not taken: the ring and the changed flag as before it.
  void SnapshotNotTaken(const SnapshotSlot& slot);
  // Ends the snapshot that `failure` (null: none) ended, as Undo_Add answers.
  bool EndSnapshot(const SnapshotSlot& slot, const std::exception_ptr& failure);
  // Stops the snapshot's writing and waits for it; no step is left.
  void DropAlongside(SnapshotAlongside::Work& work);
  friend class SnapshotAlongside;
  std::string AppChunk();
  // Runs `fn` with the group "app" listed, then lists the group that was listed before.
  void WithAppGroup(const std::function<void()>& fn, bool draw_after);

  std::unique_ptr<platform::FlexGrid> own_grid_;
  std::unique_ptr<PropHandler> panel_;
  int undo_position_ = 0;
  std::string undo_folder_;
  // Snapshots taken (Undo_Add calls), and what the last one can be taken back to.
  std::uint64_t undo_snapshots_ = 0;
  struct LastSnapshot {
    std::uint64_t number = 0;
    int position_before = 0;
    bool replaced = false;  // an older snapshot in its slot waits in the aside file
  };
  std::optional<LastSnapshot> last_snapshot_;
  bool save_reads_esc_ = false;  // the snapshot being written looks at Esc
};

}  // namespace mdv::workspace
