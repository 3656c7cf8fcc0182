#pragma once
// One binding per control kind: it copies the model into the widget now and on every
// change of the model, and turns the widget's user signals into the model's user calls
// (which raise the form's handlers). A binding lives as long as its widget; the model
// may go first. A view is a list of bindings.

#include <string>

class QCheckBox;
class QString;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QTreeWidget;
class QWidget;

namespace mdv::platform {
class CheckBox;
class ComboBox;
class CommandButton;
class Control;
class Frame;
class Label;
class ListBox;
class ListView;
class OptionButton;
class PictureBox;
class ProgressBar;
class Slider;
class TabControl;
class TextBox;
class TreeView;
}  // namespace mdv::platform

namespace mdv::platform::qt {

class DrawingBox;

void Bind(Label& model, QLabel* widget);
void Bind(TextBox& model, QLineEdit* widget);
void Bind(TextBox& model, QPlainTextEdit* widget);
void Bind(CheckBox& model, QCheckBox* widget);
void Bind(OptionButton& model, QRadioButton* widget);
void Bind(ComboBox& model, QComboBox* widget);
void Bind(ListBox& model, QListWidget* widget);
void Bind(CommandButton& model, QPushButton* widget);
void Bind(Frame& model, QGroupBox* widget);
void Bind(Slider& model, QSlider* widget);
void Bind(TabControl& model, QTabBar* widget);
void Bind(TreeView& model, QTreeWidget* widget);
void Bind(ListView& model, QTreeWidget* widget);
void Bind(ProgressBar& model, QProgressBar* widget);
// The model's surface becomes the drawing box's and its events go to the model.
void Bind(PictureBox& model, DrawingBox* widget);

// The widget for a control of any kind, made and bound, as a child of `parent`; null
// for kinds without a widget (timers).
QWidget* CreateControlWidget(Control& model, QWidget* parent);

// A caption with the toolkit's access-key marks taken out ("&File" shows "File",
// "&&" shows "&"), for widgets that do not show access keys.
QString PlainCaption(const std::string& caption);

}  // namespace mdv::platform::qt
