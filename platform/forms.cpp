/*
 * Implements the form and its controls as models without drawing: each keeps plain state that a
 * view reads, and sends a change notice so the view can refresh. A typical setter checks its
 * argument, stores it through Assign, calls Notify if something changed, and raises the program's
 * event last, so handlers find both state and views up to date. The User* methods are the view's
 * way in and mostly end in the same setters or events. Controls register with their Form when
 * built; Load and Unload change the form's state and then pass it to each control through
 * FormStateChanged, which matters to timers because they run only while the form is loaded.
 */
#include "platform/forms.h"

#include <algorithm>

#include "base/error.h"
#include "base/text_case.h"
#include "platform/host.h"
#include "platform/host_objects.h"

namespace mdv::platform {

namespace {

[[noreturn]] void InvalidValue() {
  throw base::Error(kErrInvalidPropertyValue, "Invalid property value");
}

[[noreturn]] void InvalidIndex() {
  throw base::Error(kErrInvalidArrayIndex, "Invalid property array index");
}

// Valid indexes are 0..count-1, so an empty collection refuses every index. Callers run this
// before they touch the vector, which leaves the control unchanged when it throws.
void CheckIndex(int index, std::size_t count) {
  if (index < 0 || static_cast<std::size_t>(index) >= count) InvalidIndex();
}

// Code points in a UTF-8 text (continuation bytes are not counted).
int CodePoints(const std::string& text) {
  int n = 0;
  for (const char c : text) {
    // A continuation byte has the top bits 10. For example "é" is C3 A9: C3 & C0 gives C0 and
    // counts, A9 & C0 gives 80 and does not, so the length is 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Stores the value and tells whether it differed. Setters rely on the false result to stay silent,
// which also ends the loop when a handler sets the same value again.
template <class T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

// ---- Changed -------------------------------------------------------------------------

Changed::Changed() : hub_(std::make_shared<Hub>()) {}

// Ids come from a growing counter and are not reused, so a late Disconnect cannot remove somebody
// else's handler.
Changed::Connection Changed::Connect(std::function<void()> handler) {
  const int id = hub_->next_id++;
  hub_->handlers.emplace_back(id, std::move(handler));
  return Connection(hub_, id);
}

void Changed::Notify() const {
  // Walks a copy: a handler connected on the way waits for the next notice. One
  // disconnected on the way (its view destroyed by an earlier handler) is not called,
  // as what it holds may be gone. The hub is held, as a handler may destroy the model.
  const std::shared_ptr<Hub> hub = hub_;
  // The copy also keeps each function object alive while it runs, even if the handler disconnects
  // itself.
  const auto handlers = hub->handlers;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    const int id = handlers[i].first;
    // The first handler needs no check, since nothing has run yet that could have disconnected it.
    if (i > 0 && std::none_of(hub->handlers.begin(), hub->handlers.end(),
                              [id](const auto& h) { return h.first == id; })) {
      continue;
    }
    handlers[i].second();
  }
}

// The moved-from connection is left with an empty hub_, so its destructor does not remove the
// handler that now belongs to this one.
Changed::Connection::Connection(Connection&& other) noexcept
    : hub_(std::move(other.hub_)), id_(other.id_) {
  other.id_ = 0;
}

Changed::Connection& Changed::Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The handler held so far has to go first; once hub_ and id_ are overwritten nothing could
    // remove it.
    Disconnect();
    hub_ = std::move(other.hub_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

Changed::Connection::~Connection() { Disconnect(); }

void Changed::Connection::Disconnect() {
  // The lock fails when the model is already gone or after an earlier Disconnect, and then there
  // is nothing to remove. A connection may therefore outlive its model.
  if (const auto hub = hub_.lock()) {
    std::erase_if(hub->handlers, [this](const auto& h) { return h.first == id_; });
  }
  hub_.reset();
  id_ = 0;
}

// ---- Control -------------------------------------------------------------------------

Control::Control(Form& form, std::string name, std::string type_name, int index)
    : form_(&form), name_(std::move(name)), type_name_(std::move(type_name)), index_(index) {
  // The derived control is not constructed yet at this point, so a virtual call on it from
  // Register would reach only Control's version.
  form.Register(this);
}

void Control::Tag(std::string tag) {
  if (Assign(tag_, std::move(tag))) Notify();
}
void Control::Caption(std::string caption) {
  if (Assign(caption_, std::move(caption))) Notify();
}
void Control::ToolTipText(std::string text) {
  if (Assign(tool_tip_, std::move(text))) Notify();
}
void Control::Enabled(bool on) {
  if (!Assign(enabled_, on)) return;
  // The control's own reaction comes before the notice, so views see its finished state.
  EnabledChanged();
  Notify();
}
void Control::Visible(bool on) {
  if (Assign(visible_, on)) Notify();
}
void Control::Move(float left, float top, float width, float height) {
  if (width < 0 || height < 0) InvalidValue();
  bool changed = Assign(left_, left);
  // With |= every Assign runs; a chain of || would stop at the first change and leave the other
  // fields unset. Four changes still give a single notice.
  changed |= Assign(top_, top);
  changed |= Assign(width_, width);
  changed |= Assign(height_, height);
  if (changed) Notify();
}

// ---- Label ---------------------------------------------------------------------------

void Label::BackColor(std::int32_t color) {
  if (Assign(back_color_, color)) Notify();
}
void Label::ForeColor(std::int32_t color) {
  if (Assign(fore_color_, color)) Notify();
}
void Label::UserClick() {
  if (Enabled()) Raise(Click);
}

// ---- TextBox -------------------------------------------------------------------------

int TextBox::Length() const { return CodePoints(text_); }

// Setting the same text returns early and so keeps the selection; a new text puts the caret at the
// start. Change is raised here as well as for the user's typing.
void TextBox::Text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  sel_start_ = 0;
  sel_length_ = 0;
  Notify();
  Raise(Change);
}

void TextBox::ShowNumber(std::string text, double value) {
  // Stored before Text runs, so a Change handler can already ask KeptNumber.
  kept_.emplace(text, value);
  Text(std::move(text));
}

// The kept pair is not dropped by an edit, only compared. After ShowNumber("0.33", 1.0 / 3) the
// full value comes back; once the text is "0.34" the result is empty, and typing "0.33" again
// brings the value back.
std::optional<double> TextBox::KeptNumber() const {
  if (!kept_ || kept_->first != text_) return std::nullopt;
  return kept_->second;
}

void TextBox::SelStart(int start) {
  if (start < 0) InvalidValue();
  // Positions count code points, not bytes. In a text of 5, a start of 9 becomes 5, the place
  // after the last character.
  sel_start_ = std::min(start, Length());
  sel_length_ = 0;
  Notify();
}

void TextBox::SelLength(int length) {
  if (length < 0) InvalidValue();
  // The selection ends at the text's end: with length 5 and start 3, asking for 10 selects 2.
  // SelStart resets the length, so it has to be set first.
  sel_length_ = std::min(length, Length() - sel_start_);
  Notify();
}

void TextBox::Locked(bool on) {
  if (Assign(locked_, on)) Notify();
}
void TextBox::MultiLine(bool on) {
  if (Assign(multi_line_, on)) Notify();
}

// Takes over the view's text and selection together. The notice goes out even for an unchanged
// text, as the caret may have moved, while Change is raised only for a new text. Out-of-range
// positions are clamped rather than refused.
void TextBox::UserEdit(std::string text, int sel_start, int sel_length) {
  const bool changed = text != text_;
  text_ = std::move(text);
  const int length = Length();
  sel_start_ = std::clamp(sel_start, 0, length);
  sel_length_ = std::clamp(sel_length, 0, length - sel_start_);
  Notify();
  if (changed) Raise(Change);
}

// The handler gets the key by reference and may replace it, or set it to 0 to swallow it; false
// tells the view to drop the key.
bool TextBox::UserKeyPress(int& key_ascii) {
  Raise(KeyPress, key_ascii);
  return key_ascii != 0;
}

// ---- CheckBox, OptionButton, CommandButton ------------------------------------------

void CheckBox::Value(int value) {
  if (value < 0 || value > 2) InvalidValue();
  if (!Assign(value_, value)) return;
  Notify();
  Raise(Click);
}

void CheckBox::UserClick() {
  // A click turns 1 into 0, and both 0 and 2 into 1, so the user cannot reach state 2 this way.
  // Value raises the Click.
  if (Enabled()) Value(value_ == 1 ? 0 : 1);
}

void OptionButton::Value(bool on) {
  if (on) {
    // The other buttons in the same container are switched off before this one goes on, so no
    // notice shows two chosen in a group. They send a notice but raise no Click.
    for (Control* c : Parent().Controls()) {
      auto* other = dynamic_cast<OptionButton*>(c);
      if (other != nullptr && other != this && other->Container() == Container() &&
          other->value_) {
        other->value_ = false;
        other->Notify();
      }
    }
  }
  const bool changed = Assign(value_, on);
  if (changed) Notify();
  // Click comes even if the button was already on; switching off raises none.
  if (on) Raise(Click);
}

void CommandButton::Default(bool on) {
  if (Assign(default_, on)) Notify();
}
void CommandButton::Cancel(bool on) {
  if (Assign(cancel_, on)) Notify();
}
void CommandButton::UserClick() {
  if (Enabled()) Raise(Click);
}

// ---- ListControl, ComboBox, ListBox --------------------------------------------------

void ListControl::AddItem(std::string text, int index) {
  if (index == -1) index = ListCount();
  // An index equal to ListCount() is allowed and appends, which is also what -1 was turned into.
  if (index < 0 || index > ListCount()) {
    throw base::Error(base::kErrInvalidCall, "Invalid procedure call or argument");
  }
  items_.insert(items_.begin() + index, ListItem{std::move(text), 0, false});
  // The selection follows its item.
  if (list_index_ >= index) ++list_index_;
  Notify();
}

void ListControl::RemoveItem(int index) {
  CheckIndex(index, items_.size());
  items_.erase(items_.begin() + index);
  // Removing the selected item clears the selection and lets the subclass react, but raises no
  // Click. Removing an earlier one only shifts the index, e.g. from 3 to 2, as the same item stays
  // selected.
  if (list_index_ == index) {
    list_index_ = -1;
    ListIndexChanged();
  } else if (list_index_ > index) {
    --list_index_;
  }
  Notify();
}

void ListControl::Clear() {
  items_.clear();
  const bool had = list_index_ != -1;
  // Must be reset before ListIndexChanged, which uses it to index items_, now empty. The hook is
  // skipped when nothing was selected, so text typed into a combo survives Clear.
  list_index_ = -1;
  if (had) ListIndexChanged();
  Notify();
}

const std::string& ListControl::List(int index) const {
  CheckIndex(index, items_.size());
  return items_[static_cast<std::size_t>(index)].text;
}

void ListControl::List(int index, std::string text) {
  CheckIndex(index, items_.size());
  items_[static_cast<std::size_t>(index)].text = std::move(text);
  // Lets a combo showing this item take over the new wording.
  if (index == list_index_) ListIndexChanged();
  Notify();
}

std::int32_t ListControl::ItemData(int index) const {
  CheckIndex(index, items_.size());
  return items_[static_cast<std::size_t>(index)].item_data;
}

void ListControl::ItemData(int index, std::int32_t data) {
  CheckIndex(index, items_.size());
  items_[static_cast<std::size_t>(index)].item_data = data;
}

void ListControl::ListIndex(int index) {
  if (index < -1 || index >= ListCount()) InvalidValue();
  if (!Assign(list_index_, index)) return;
  // The hook runs before the notice so that a combo's text already matches the index when views
  // read it. Click follows for -1 too, but not when the index stays the same.
  ListIndexChanged();
  Notify();
  Raise(Click);
}

// Compares exactly, case included, and returns the first of several equal texts, or -1.
int ListControl::FindItem(std::string_view text) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].text == text) return static_cast<int>(i);
  }
  return -1;
}

void ListControl::UserDoubleClick() {
  if (Enabled()) Raise(DblClick);
}

void ComboBox::Style(int style) {
  if (style < 0 || style > 2) InvalidValue();
  if (Assign(style_, style)) Notify();
}

void ComboBox::Text(std::string text) {
  if (style_ == 2) {
    // A list-only combo shows the selected item: the text must name one.
    const int found = FindItem(text);
    // An empty text that matches no item is let through with found at -1, which clears the
    // selection.
    if (found < 0 && !text.empty()) {
      throw base::Error(383, "'Text' property is read-only");
    }
    ListIndex(found);
    return;
  }
  if (!Assign(text_, std::move(text))) return;
  Notify();
  Raise(Change);
}

bool ComboBox::UserKeyPress(int& key_ascii) {
  Raise(KeyPress, key_ascii);
  return key_ascii != 0;
}

void ComboBox::ListIndexChanged() {
  // Choosing an item shows its text; no Change, as the toolkit raised only Click.
  text_ = list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)].text : std::string();
}

void ListBox::MultiSelect(int mode) {
  if (mode < 0 || mode > 2) InvalidValue();
  if (Assign(multi_select_, mode)) Notify();
}

// The selection has two sources: list_index_ while multi_select_ is 0, otherwise the flag in each
// item. Selected and SelCount must choose the same one.
bool ListBox::Selected(int index) const {
  CheckIndex(index, items_.size());
  if (multi_select_ == 0) return index == list_index_;
  return items_[static_cast<std::size_t>(index)].selected;
}

void ListBox::Selected(int index, bool on) {
  CheckIndex(index, items_.size());
  if (multi_select_ == 0) {
    if (on) {
      ListIndex(index);
    } else if (index == list_index_) {
      ListIndex(-1);
    }
    return;
  }
  if (!Assign(items_[static_cast<std::size_t>(index)].selected, on)) return;
  Notify();
  Raise(Click);
}

int ListBox::SelCount() const {
  if (multi_select_ == 0) return list_index_ >= 0 ? 1 : 0;
  return static_cast<int>(
      std::count_if(items_.begin(), items_.end(), [](const ListItem& i) { return i.selected; }));
}

// In the multi-select modes, moving the current index to an item also marks it; the marks of other
// items stay.
void ListBox::ListIndexChanged() {
  if (multi_select_ != 0 && list_index_ >= 0) {
    items_[static_cast<std::size_t>(list_index_)].selected = true;
  }
}

// ---- Slider --------------------------------------------------------------------------

void Slider::SetRange(std::int32_t min, std::int32_t max) {
  if (min > max) InvalidValue();
  min_ = min;
  max_ = max;
  // A value outside the new range moves to its nearest end: 50 becomes 20 when the range turns to
  // 0..20, and Change is raised. The check above matters here too, as std::clamp needs min <= max.
  const std::int32_t kept = std::clamp(value_, min_, max_);
  const bool moved = Assign(value_, kept);
  Notify();
  if (moved) Raise(Change);
}

void Slider::Value(std::int32_t value) {
  if (value < min_ || value > max_) InvalidValue();
  if (!Assign(value_, value)) return;
  Notify();
  Raise(Change);
}

void Slider::SmallChange(std::int32_t v) {
  if (v < 0) InvalidValue();
  if (Assign(small_change_, v)) Notify();
}

void Slider::LargeChange(std::int32_t v) {
  if (v < 0) InvalidValue();
  if (Assign(large_change_, v)) Notify();
}

// A drag beyond the range is clamped, whereas Value refuses it with an error. The user's move
// raises Scroll and then Change; the program's raises only Change.
void Slider::UserScroll(std::int32_t value) {
  value = std::clamp(value, min_, max_);
  if (!Assign(value_, value)) return;
  Notify();
  Raise(Scroll);
  Raise(Change);
}

// ---- TabControl ----------------------------------------------------------------------

void TabControl::AddTab(std::string caption, std::string tag, std::string key) {
  tabs_.push_back(Tab{std::move(caption), std::move(tag), std::move(key)});
  // The first tab becomes current without a Click, as a new control shows tab 0.
  if (current_ < 0) current_ = 0;
  Notify();
}

void TabControl::ClearTabs() {
  tabs_.clear();
  current_ = -1;
  Notify();
}

const TabControl::Tab& TabControl::TabAt(int index) const {
  CheckIndex(index, tabs_.size());
  return tabs_[static_cast<std::size_t>(index)];
}

void TabControl::TabCaption(int index, std::string caption) {
  CheckIndex(index, tabs_.size());
  if (Assign(tabs_[static_cast<std::size_t>(index)].caption, std::move(caption))) Notify();
}

void TabControl::CurrentTab(int index) {
  if (index < 0 || index >= Tabs()) InvalidValue();
  // The event carries the tab being left, so going from 0 to 2 raises Click with 0.
  const int previous = current_;
  if (!Assign(current_, index)) return;
  Notify();
  Raise(Click, previous);
}

// ---- TreeView ------------------------------------------------------------------------

int TreeView::AddNode(int parent, std::string key, std::string text) {
  // A parent must already exist, so it has a lower index than its children and no cycle can form
  // through this call; -1 makes a root.
  if (parent != -1) CheckIndex(parent, nodes_.size());
  // Only non-empty keys have to be unique. The search is linear, so each keyed node costs more to
  // add as the tree grows.
  if (!key.empty() && FindKey(key) >= 0) {
    throw base::Error(35602, "Key is not unique in collection");
  }
  nodes_.push_back(Node{std::move(key), std::move(text), {}, parent, false});
  Notify();
  return NodeCount() - 1;
}

void TreeView::Clear() {
  nodes_.clear();
  selected_ = -1;
  Notify();
}

const TreeView::Node& TreeView::NodeAt(int index) const {
  CheckIndex(index, nodes_.size());
  return nodes_[static_cast<std::size_t>(index)];
}

void TreeView::NodeText(int index, std::string text) {
  CheckIndex(index, nodes_.size());
  if (Assign(nodes_[static_cast<std::size_t>(index)].text, std::move(text))) Notify();
}

void TreeView::NodeTag(int index, std::string tag) {
  CheckIndex(index, nodes_.size());
  nodes_[static_cast<std::size_t>(index)].tag = std::move(tag);
}

void TreeView::Expanded(int index, bool on) {
  CheckIndex(index, nodes_.size());
  if (Assign(nodes_[static_cast<std::size_t>(index)].expanded, on)) Notify();
}

int TreeView::FindKey(std::string_view key) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

void TreeView::SelectedNode(int index) {
  if (index != -1) CheckIndex(index, nodes_.size());
  if (!Assign(selected_, index)) return;
  Notify();
  // Clearing the selection with -1 sends the notice but no NodeClick.
  if (index >= 0) Raise(NodeClick, index);
}

// ---- ListView ------------------------------------------------------------------------

void ListView::AddColumn(std::string text, float width, std::string tag) {
  columns_.push_back(ColumnHeader{std::move(text), std::move(tag), width});
  Notify();
}

const ListView::ColumnHeader& ListView::Column(int index) const {
  CheckIndex(index, columns_.size());
  return columns_[static_cast<std::size_t>(index)];
}

void ListView::ColumnText(int index, std::string text) {
  CheckIndex(index, columns_.size());
  if (Assign(columns_[static_cast<std::size_t>(index)].text, std::move(text))) Notify();
}

void ListView::ClearColumns() {
  columns_.clear();
  Notify();
}

int ListView::AddItem(std::string text, std::vector<std::string> sub_items, std::string key) {
  items_.push_back(Item{std::move(text), std::move(sub_items), {}, std::move(key), false});
  Notify();
  return ItemCount() - 1;
}

const ListView::Item& ListView::ItemAt(int index) const {
  CheckIndex(index, items_.size());
  return items_[static_cast<std::size_t>(index)];
}

void ListView::ItemText(int index, int column, std::string text) {
  CheckIndex(index, items_.size());
  Item& item = items_[static_cast<std::size_t>(index)];
  // Column 0 is the item's own text and column n is sub_items[n - 1]. Writing column 3 of an item
  // with one sub-item gives sub = 2, so the list grows to 3 and the skipped entry is left empty.
  if (column == 0) {
    item.text = std::move(text);
  } else {
    if (column < 0) InvalidIndex();
    const auto sub = static_cast<std::size_t>(column - 1);
    if (item.sub_items.size() <= sub) item.sub_items.resize(sub + 1);
    item.sub_items[sub] = std::move(text);
  }
  Notify();
}

void ListView::ClearItems() {
  items_.clear();
  selected_ = -1;
  Notify();
}

void ListView::SelectedItem(int index) {
  if (index != -1) CheckIndex(index, items_.size());
  if (!Assign(selected_, index)) return;
  Notify();
  if (index >= 0) Raise(ItemClick, index);
}

// ---- ProgressBar ---------------------------------------------------------------------

void ProgressBar::Min(float v) {
  // Written as a negated comparison so that NaN is refused as well. Min must stay below Max at
  // each step: to go from 0..100 to 200..300, set Max first. The value is pulled along into the
  // new range.
  if (!(v < max_)) InvalidValue();
  min_ = v;
  value_ = std::max(value_, min_);
  Notify();
}

void ProgressBar::Max(float v) {
  if (!(v > min_)) InvalidValue();
  max_ = v;
  value_ = std::min(value_, max_);
  Notify();
}

void ProgressBar::Value(float v) {
  if (!(v >= min_ && v <= max_)) InvalidValue();
  if (Assign(value_, v)) Notify();
}

// ---- Timer ---------------------------------------------------------------------------

Timer::Timer(Form& form, std::string name, int index)
    : Control(form, std::move(name), "Timer", index) {}

// The host's callback holds this, so the timer has to be stopped before the object goes.
Timer::~Timer() { Stop(); }

void Timer::Stop() {
  // An id of 0 means not running. The stop goes to the host that started the timer, remembered in
  // timer_host_, as the id belongs to that host.
  if (timer_id_ != 0) timer_host_->StopTimer(timer_id_);
  timer_id_ = 0;
  timer_host_ = nullptr;
}

void Timer::Interval(std::int32_t ms) {
  if (ms < 0 || ms > 65535) InvalidValue();
  if (!Assign(interval_, ms)) return;
  // A new interval restarts the count, as the toolkit did.
  Stop();
  Sync();
  Notify();
}

// Brings the host timer in line with the enabled state, the interval and the form's loaded state,
// so it has to run after any of them changes. A timer already running is left alone, which makes
// repeated calls harmless but is why Interval calls Stop first.
void Timer::Sync() {
  const bool run = Enabled() && interval_ > 0 && Parent().Loaded();
  if (run && timer_id_ == 0) {
    timer_host_ = &Host();
    timer_id_ = timer_host_->StartTimer(interval_, [this] { Raise(TimerEvent); });
  } else if (!run) {
    Stop();
  }
}

// ---- Form ----------------------------------------------------------------------------

Form::Form(std::string name) : name_(std::move(name)) {}

Form::~Form() {
  // A form neither loaded nor visible has nothing to announce. Otherwise both flags are cleared
  // before the notice so that views find it closed; Form_Unload is not called here, so nothing can
  // refuse.
  if (!loaded_ && !visible_) return;
  loaded_ = false;
  visible_ = false;
  changed_.Notify();
}

void Form::Caption(std::string caption) {
  if (Assign(caption_, std::move(caption))) changed_.Notify();
}

void Form::Resize(float width, float height) {
  if (width < 0 || height < 0) InvalidValue();
  bool changed = Assign(width_, width);
  changed |= Assign(height_, height);
  if (!changed) return;
  changed_.Notify();
  // A size set before loading does not run Form_Resize.
  if (loaded_) Form_Resize();
}

Control* Form::FindControl(std::string_view name, int index) const {
  for (Control* c : controls_) {
    // Controls sharing a name are told apart by index, so both must match; the name ignores case.
    // The result is nullptr if none fits.
    if (c->Index() == index && base::EqualsNoCase(c->Name(), name)) return c;
  }
  return nullptr;
}

void Form::Load() {
  if (loaded_) return;
  // Set before anything else: timers check Loaded() when told of the change, and a Show inside
  // Form_Load must not load the form again. The notice waits until Form_Load has filled the
  // controls.
  loaded_ = true;
  for (Control* c : controls_) c->FormStateChanged();
  Form_Load();
  changed_.Notify();
}

void Form::SetVisible(bool on) {
  if (Assign(visible_, on)) changed_.Notify();
}

void Form::Show() {
  Load();
  // Form_Load may have unloaded the form again.
  if (loaded_) SetVisible(true);
}

// The form stays loaded, so its controls keep their state and its timers keep running.
void Form::Hide() { SetVisible(false); }

void Form::Activate() {
  if (loaded_) Form_Activate();
}

bool Form::Unload() {
  if (!loaded_) return true;
  int cancel = 0;
  Form_Unload(cancel);
  // Any non-zero cancel keeps the form loaded and visible, and the caller gets false. A form that
  // was not loaded counts as unloaded and gives true.
  if (cancel != 0) return false;
  loaded_ = false;
  visible_ = false;
  // Comes after loaded_ is cleared, because timers stop only if Loaded() is already false.
  for (Control* c : controls_) c->FormStateChanged();
  changed_.Notify();
  return true;
}

}  // namespace mdv::platform
