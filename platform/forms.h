#pragma once
// Forms as headless models. A form holds its controls' state as plain values and its
// event handlers as methods with the system's names (Form_Load, cmdOK_Click...); a view
// (Qt, or a test script) copies the state out, listens for changes and turns user
// actions into the calls below. Nothing here knows about a toolkit.
//
// Events. Each control has its events as std::function slots that the form fills in
// its constructor (cmdOK.Click = [this] { cmdOK_Click(); }). A program change raises
// the same events a user's change does, as in the form toolkit: setting a text box's
// Text raises Change, a check box's Value or a list's ListIndex raises Click.
//
// Units: positions and sizes in twips, the unit the forms were designed in.
// Errors: a value out of range raises base::Error 380 (invalid property value), a bad
// item index 381 (invalid property array index).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdv::platform {

class Form;
class HostServices;
class HostSurface;

inline constexpr int kErrInvalidArrayIndex = 381;

// Change notification from a model to its views. A Connection ends the subscription
// when destroyed, whichever of the model and the view goes first.
class Changed {
  struct Hub;

 public:
  class Connection {
   public:
    Connection() = default;
    Connection(std::weak_ptr<Hub> hub, int id) : hub_(std::move(hub)), id_(id) {}
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();
    void Disconnect();
    // False once the model is gone (or after Disconnect).
    bool Connected() const { return !hub_.expired(); }

   private:
    std::weak_ptr<Hub> hub_;
    int id_ = 0;
  };

  Changed();
  Connection Connect(std::function<void()> handler);
  // Calls every handler connected when the notification starts.
  void Notify() const;

 private:
  struct Hub {
    std::vector<std::pair<int, std::function<void()>>> handlers;
    int next_id = 1;
  };
  std::shared_ptr<Hub> hub_;
};

// What every control has. The type name is the form toolkit's ("Label", "SSTab"...),
// which window translation dispatches on; Index is the position in a control array,
// -1 for a control that is not in one.
class Control {
 public:
  Control(Form& form, std::string name, std::string type_name, int index = -1);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& TypeName() const { return type_name_; }
  int Index() const { return index_; }
  Form& Parent() const { return *form_; }
  // The frame or tab control the control sits in; null for the form itself.
  Control* Container() const { return container_; }
  void Container(Control* container) { container_ = container; }

  const std::string& Tag() const { return tag_; }
  void Tag(std::string tag);
  const std::string& Caption() const { return caption_; }
  void Caption(std::string caption);
  const std::string& ToolTipText() const { return tool_tip_; }
  void ToolTipText(std::string text);
  bool Enabled() const { return enabled_; }
  void Enabled(bool on);
  bool Visible() const { return visible_; }
  void Visible(bool on);
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  void Move(float left, float top, float width, float height);

  std::function<void()> GotFocus;
  std::function<void()> LostFocus;

  // Any property changed; views refresh from the model.
  Changed& OnChanged() { return changed_; }
  // Called by the form when it loads or unloads (timers start and stop with it).
  virtual void FormStateChanged() {}

 protected:
  virtual void EnabledChanged() {}
  void Notify() { changed_.Notify(); }
  // Runs an event slot if it is filled.
  template <class F, class... A>
  static void Raise(const F& slot, A&&... args) {
    if (slot) slot(std::forward<A>(args)...);
  }

 private:
  Form* form_;
  std::string name_;
  std::string type_name_;
  int index_;
  Control* container_ = nullptr;
  std::string tag_;
  std::string caption_;
  std::string tool_tip_;
  bool enabled_ = true;
  bool visible_ = true;
  float left_ = 0;
  float top_ = 0;
  float width_ = 1215;
  float height_ = 375;
  Changed changed_;
};

class Label : public Control {
 public:
  Label(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "Label", index) {}
  // A label of another kind with the same state ("FlatLabel", "SSPanel").
  Label(Form& form, std::string name, std::string type_name, int index)
      : Control(form, std::move(name), std::move(type_name), index) {}
  // Colours 0x00BBGGRR; -1 keeps the system colour.
  std::int32_t BackColor() const { return back_color_; }
  void BackColor(std::int32_t color);
  std::int32_t ForeColor() const { return fore_color_; }
  void ForeColor(std::int32_t color);
  std::function<void()> Click;
  // A user's click.
  void UserClick();

 private:
  std::int32_t back_color_ = -1;
  std::int32_t fore_color_ = -1;
};

class TextBox : public Control {
 public:
  TextBox(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "TextBox", index) {}
  const std::string& Text() const { return text_; }
  // Raises Change when the text differs; the selection is put back at the start.
  void Text(std::string text);
  // A number shown: Text(text), and `value` kept while the box shows that text, so a
  // box the user did not change gives back what it was filled with to the bit (the
  // text is the display's rounding). KeptNumber is empty once the text differs.
  void ShowNumber(std::string text, double value);
  std::optional<double> KeptNumber() const;
  // Selection in characters (UTF-8 code points). SelStart beyond the text goes to its
  // end and SelLength is cut to what follows SelStart; negative values raise 380.
  int SelStart() const { return sel_start_; }
  void SelStart(int start);
  int SelLength() const { return sel_length_; }
  void SelLength(int length);
  bool Locked() const { return locked_; }
  void Locked(bool on);
  bool MultiLine() const { return multi_line_; }
  void MultiLine(bool on);
  // A masked field (a password): views show a mask character for every character.
  bool PasswordChar() const { return password_; }
  void PasswordChar(bool on) { password_ = on; }

  std::function<void()> Change;
  // KeyAscii by reference: the handler may change the key or cancel it with 0.
  std::function<void(int& KeyAscii)> KeyPress;

  // A user's edit: the view reports the new text and selection.
  void UserEdit(std::string text, int sel_start, int sel_length);
  // A typed character; false when KeyPress cancelled it.
  bool UserKeyPress(int& key_ascii);

 private:
  int Length() const;
  std::string text_;
  std::optional<std::pair<std::string, double>> kept_;
  int sel_start_ = 0;
  int sel_length_ = 0;
  bool locked_ = false;
  bool multi_line_ = false;
  bool password_ = false;
};

class CheckBox : public Control {
 public:
  CheckBox(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "CheckBox", index) {}
  // 0 unchecked, 1 checked, 2 greyed; others raise 380. A change raises Click.
  int Value() const { return value_; }
  void Value(int value);
  std::function<void()> Click;
  // A user's click: unchecked and greyed become checked, checked unchecked.
  void UserClick();

 private:
  int value_ = 0;
};

// Option buttons with the same form and container form one group: setting one clears
// the others.
class OptionButton : public Control {
 public:
  OptionButton(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "OptionButton", index) {}
  bool Value() const { return value_; }
  // True clears the group's other buttons and raises Click, also when it was already
  // set (as forms rely on); false just clears.
  void Value(bool on);
  std::function<void()> Click;
  void UserClick() { Value(true); }

 private:
  bool value_ = false;
};

// The items of a combo or list box.
struct ListItem {
  std::string text;
  std::int32_t item_data = 0;
  bool selected = false;  // list boxes with MultiSelect
};

// What combo and list boxes share: items, ItemData and ListIndex.
class ListControl : public Control {
 public:
  using Control::Control;
  int ListCount() const { return static_cast<int>(items_.size()); }
  // Adds at `index` (0..ListCount) or at the end (-1); 5 for another index.
  void AddItem(std::string text, int index = -1);
  void RemoveItem(int index);  // 381 outside
  void Clear();
  // 381 outside 0..ListCount-1.
  const std::string& List(int index) const;
  void List(int index, std::string text);
  std::int32_t ItemData(int index) const;
  void ItemData(int index, std::int32_t data);
  // -1 for none; 380 outside -1..ListCount-1. A change raises Click.
  int ListIndex() const { return list_index_; }
  void ListIndex(int index);
  // The index of the first item with this text (exact), -1 when none.
  int FindItem(std::string_view text) const;
  const std::vector<ListItem>& Items() const { return items_; }

  std::function<void()> Click;
  std::function<void()> DblClick;
  void UserSelect(int index) { ListIndex(index); }
  void UserDoubleClick();

 protected:
  virtual void ListIndexChanged() {}
  std::vector<ListItem> items_;
  int list_index_ = -1;
};

class ComboBox : public ListControl {
 public:
  // Style 0: a text field with a list; 2: a list only.
  ComboBox(Form& form, std::string name, int index = -1)
      : ListControl(form, std::move(name), "ComboBox", index) {}
  int Style() const { return style_; }
  void Style(int style);  // 0, 1 or 2; 380 otherwise
  // The text field; with style 2 the selected item's text (setting a text no item has
  // raises 383, as the toolkit's read-only text did).
  const std::string& Text() const { return text_; }
  void Text(std::string text);
  std::function<void()> Change;
  // KeyAscii by reference, as a text box's: the handler may change or cancel the key.
  std::function<void(int& KeyAscii)> KeyPress;
  void UserEdit(std::string text) { Text(std::move(text)); }
  // A typed character; false when KeyPress cancelled it.
  bool UserKeyPress(int& key_ascii);

 protected:
  void ListIndexChanged() override;

 private:
  int style_ = 0;
  std::string text_;
};

class ListBox : public ListControl {
 public:
  ListBox(Form& form, std::string name, int index = -1)
      : ListControl(form, std::move(name), "ListBox", index) {}
  // 0 single selection, 1 or 2 several.
  int MultiSelect() const { return multi_select_; }
  void MultiSelect(int mode);
  bool Selected(int index) const;   // 381 outside
  void Selected(int index, bool on);
  int SelCount() const;

 protected:
  void ListIndexChanged() override;

 private:
  int multi_select_ = 0;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "CommandButton", index) {}
  // The button Enter presses, and the one Esc presses.
  bool Default() const { return default_; }
  void Default(bool on);
  bool Cancel() const { return cancel_; }
  void Cancel(bool on);
  std::function<void()> Click;
  // A click by the user, or Value = True in code; nothing while disabled.
  void UserClick();

 private:
  bool default_ = false;
  bool cancel_ = false;
};

class Frame : public Control {
 public:
  Frame(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "Frame", index) {}
};

class Slider : public Control {
 public:
  Slider(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "Slider", index) {}
  std::int32_t Min() const { return min_; }
  std::int32_t Max() const { return max_; }
  // Value is kept between Min and Max (moved into range when they change).
  void SetRange(std::int32_t min, std::int32_t max);  // 380 when min > max
  std::int32_t Value() const { return value_; }
  void Value(std::int32_t value);  // 380 outside Min..Max; a change raises Change
  std::int32_t SmallChange() const { return small_change_; }
  void SmallChange(std::int32_t v);
  std::int32_t LargeChange() const { return large_change_; }
  void LargeChange(std::int32_t v);
  std::function<void()> Change;
  std::function<void()> Scroll;
  // While dragging, Scroll; at the end, Change.
  void UserScroll(std::int32_t value);

 private:
  std::int32_t min_ = 0;
  std::int32_t max_ = 10;
  std::int32_t value_ = 0;
  std::int32_t small_change_ = 1;
  std::int32_t large_change_ = 5;
};

// A tab control: "SSTab", "TabStrip" or "TabControl" by its type name. Tabs are
// numbered from 0.
class TabControl : public Control {
 public:
  struct Tab {
    std::string caption;
    std::string tag;
    std::string key;
  };
  TabControl(Form& form, std::string name, std::string type_name = "SSTab", int index = -1)
      : Control(form, std::move(name), std::move(type_name), index) {}
  int Tabs() const { return static_cast<int>(tabs_.size()); }
  void AddTab(std::string caption, std::string tag = {}, std::string key = {});
  void ClearTabs();
  const Tab& TabAt(int index) const;  // 381 outside
  void TabCaption(int index, std::string caption);
  // The current tab, -1 when there are none; 380 outside; a change raises Click.
  int CurrentTab() const { return current_; }
  void CurrentTab(int index);
  std::function<void(int PreviousTab)> Click;
  void UserSelect(int index) { CurrentTab(index); }

 private:
  std::vector<Tab> tabs_;
  int current_ = -1;
};

class TreeView : public Control {
 public:
  struct Node {
    std::string key;
    std::string text;
    std::string tag;
    int parent = -1;  // index of the parent node, -1 for a root
    bool expanded = false;
  };
  TreeView(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "TreeView", index) {}
  // Adds a node under `parent` (-1: a root); returns its index. 381 for a bad parent,
  // 35602 for a key already used (keys may be empty).
  int AddNode(int parent, std::string key, std::string text);
  void Clear();
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  const Node& NodeAt(int index) const;  // 381 outside
  void NodeText(int index, std::string text);
  void NodeTag(int index, std::string tag);
  void Expanded(int index, bool on);
  int FindKey(std::string_view key) const;  // -1 when none
  // -1 for none; 381 outside; a change raises NodeClick.
  int SelectedNode() const { return selected_; }
  void SelectedNode(int index);
  std::function<void(int NodeIndex)> NodeClick;
  void UserSelect(int index) { SelectedNode(index); }

 private:
  std::vector<Node> nodes_;
  int selected_ = -1;
};

class ListView : public Control {
 public:
  struct ColumnHeader {
    std::string text;
    std::string tag;
    float width = 1440;  // twips
  };
  struct Item {
    std::string text;
    std::vector<std::string> sub_items;
    std::string tag;
    std::string key;
    bool checked = false;
  };
  ListView(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "ListView", index) {}
  void AddColumn(std::string text, float width = 1440, std::string tag = {});
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const ColumnHeader& Column(int index) const;  // 381 outside
  void ColumnText(int index, std::string text);
  void ClearColumns();
  int AddItem(std::string text, std::vector<std::string> sub_items = {}, std::string key = {});
  int ItemCount() const { return static_cast<int>(items_.size()); }
  const Item& ItemAt(int index) const;  // 381 outside
  void ItemText(int index, int column, std::string text);
  void ClearItems();
  // -1 for none; 381 outside; a change raises ItemClick.
  int SelectedItem() const { return selected_; }
  void SelectedItem(int index);
  std::function<void(int ItemIndex)> ItemClick;
  std::function<void(int ColumnIndex)> ColumnClick;
  std::function<void()> DblClick;
  void UserSelect(int index) { SelectedItem(index); }

 private:
  std::vector<ColumnHeader> columns_;
  std::vector<Item> items_;
  int selected_ = -1;
};

class ProgressBar : public Control {
 public:
  ProgressBar(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "ProgressBar", index) {}
  float Min() const { return min_; }
  void Min(float v);  // 380 when not below Max
  float Max() const { return max_; }
  void Max(float v);  // 380 when not above Min
  float Value() const { return value_; }
  void Value(float v);  // 380 outside Min..Max

 private:
  float min_ = 0;
  float max_ = 100;
  float value_ = 0;
};

// Fires Timer every Interval milliseconds through the host's timers while it is
// enabled, its Interval is above 0 and its form is loaded.
class Timer : public Control {
 public:
  Timer(Form& form, std::string name, int index = -1);
  ~Timer() override;
  std::int32_t Interval() const { return interval_; }
  void Interval(std::int32_t ms);  // 380 outside 0..65535
  bool Running() const { return timer_id_ != 0; }
  std::function<void()> TimerEvent;  // the control's Timer event
  void FormStateChanged() override { Sync(); }

 protected:
  void EnabledChanged() override { Sync(); }

 private:
  void Sync();
  void Stop();
  std::int32_t interval_ = 0;
  std::int32_t timer_id_ = 0;
  HostServices* timer_host_ = nullptr;  // the host that runs it, even if another is installed since
};

// A picture box: a drawing surface and its input events. The view supplies the
// surface; coordinates of the events are in the surface's ScaleMode units.
class PictureBox : public Control {
 public:
  PictureBox(Form& form, std::string name, int index = -1)
      : Control(form, std::move(name), "PictureBox", index) {}
  // Null until a view (or a test) gives one.
  HostSurface* Surface() const { return surface_; }
  void Surface(HostSurface* surface) { surface_ = surface; }

  // Button: 1 left, 2 right, 4 middle. Shift: 1 shift, 2 ctrl, 4 alt.
  std::function<void(int Button, int Shift, float X, float Y)> MouseDown;
  std::function<void(int Button, int Shift, float X, float Y)> MouseMove;
  std::function<void(int Button, int Shift, float X, float Y)> MouseUp;
  std::function<void()> Click;
  std::function<void()> DblClick;
  // Virtual-key codes, by reference (a handler may clear them).
  std::function<void(int& KeyCode, int Shift)> KeyDown;
  std::function<void(int& KeyCode, int Shift)> KeyUp;
  std::function<void(int& KeyAscii)> KeyPress;
  // Rotation +1 away from the user, -1 towards.
  std::function<void(int Rotation, int Shift, float X, float Y)> MouseWheel;
  std::function<void()> Resize;
  std::function<void()> Paint;
  // Files dropped on the box (paths of files only; folders are left out by the view).
  std::function<void(const std::vector<std::string>& Files)> OLEDragDrop;

 private:
  HostSurface* surface_ = nullptr;
};

// A form. Controls register themselves in declaration order, which is the order window
// translation and the generic view walk them.
class Form {
 public:
  explicit Form(std::string name);
  // A form that goes while shown tells its views (as closed), so they go too.
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  void Caption(std::string caption);
  const std::string& Tag() const { return tag_; }
  void Tag(std::string tag) { tag_ = std::move(tag); }
  float Width() const { return width_; }
  float Height() const { return height_; }
  // The outer size in twips; raises Form_Resize when loaded and the size changed.
  void Resize(float width, float height);
  bool Visible() const { return visible_; }
  bool Loaded() const { return loaded_; }

  const std::vector<Control*>& Controls() const { return controls_; }
  // The control of that name (and array index), compared without regard to case;
  // null when none.
  Control* FindControl(std::string_view name, int index = -1) const;

  // Loads the form once (Form_Load); later calls do nothing.
  void Load();
  // Makes the form visible (loading it first); the host's ShowForm also activates it.
  void Show();
  void Hide();
  // Form_Activate.
  void Activate();
  // Form_Unload; false, with the form still loaded, when the handler cancelled.
  bool Unload();

  // Caption, size, visibility or the loaded state changed.
  Changed& OnChanged() { return changed_; }

 protected:
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Resize() {}
  virtual void Form_Unload(int& /*Cancel*/) {}

 private:
  friend class Control;
  void Register(Control* control) { controls_.push_back(control); }
  void SetVisible(bool on);

  std::string name_;
  std::string caption_;
  std::string tag_;
  float width_ = 4800;
  float height_ = 3600;
  bool visible_ = false;
  bool loaded_ = false;
  std::vector<Control*> controls_;
  Changed changed_;
};

}  // namespace mdv::platform
