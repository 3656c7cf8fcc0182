/*
 * Declares a window whose controls are members bound to it by name and index, a per-thread record
 * of saved values, and a dispatchable object in front of both. The front object sends reads and
 * writes of controls through a replaceable dialog reference, while the record keeps the saved
 * values apart from the controls. The name and index strings given to the control constructors are
 * therefore part of the contract: renaming a C++ member leaves them as they are, and changing a
 * string breaks access by name.
 */
#pragma once
// The preferences dialog FRM_Preference and the Preferences component that shows it:
// company data, report layout, texture folders, units, help kind and cursor size, in
// four languages. OK copies the fields into the thread's PreferenceStore, which the
// component's getters read. The component reaches the dialog by member names through
// `frm`, so a caller may put another object there.

#include <cstdint>
#include <memory>
#include <string>

#include "base/object.h"
#include "base/variant.h"
#include "platform/forms.h"

namespace mdv::framework {

// The numbers matter as well as the names, because the store keeps the language as their text:
// Romeno is "4".
enum Linguax : std::int32_t { Italiano = 1, Inglese = 2, Spagnolo = 3, Romeno = 4 };
// Both values are non-zero, so a plain truth test cannot tell BordoSi from BordoNo; compare with
// the constant.
enum CelleX : std::int32_t { BordoSi = 1, BordoNo = 2 };
// Unlike CelleX this one starts at 0, so it does work as a yes or no.
enum CenniTeorici : std::int32_t { CenniTeoriciNo = 0, CenniTeoriciSi = 1 };
enum UnitaDiMisura : std::int32_t { SistemaTec = 1, SistemaSi = 2 };

// What the dialog's OK stores, once per thread; every value starts empty.
struct PreferenceStore {
  std::string language;  // "1".."4" from Preferences.Language
  // Sixteen bits wide: a number typed in the dialog must lie within -32768 to 32767 to fit.
  std::int16_t cursor_size = 0;
  std::int16_t guide_type = 0;
  base::Variant path_incoerenti, path_others, path_editor;
  std::string path_cohesive, path_rocks;
  base::Variant firma2, firma1, autorizzazione, logo, logo_autorizzazione, web_storage, www;
  base::Variant save_every, save_state, si_chosen, tec_chosen, header_footer, cenni_teorici;
  // The margins are declared bottom, top, right, left, and the riga fields below 1, 4, 2, 3.
  // Assign them by name, since a positional initialiser would cross the values without a compiler
  // error.
  base::Variant margin_bottom, margin_top, margin_right, margin_left, cell_style, table_back,
      table_heading;
  base::Variant riga1, riga4, riga2, riga3, citta, provincia, telefono, email, sito;
  // The six fields that lie outside the window, stored at OK too (they were lost).
  bool live_stored = false;
  // A plain string cannot tell "never stored" from "stored blank"; live_stored makes that
  // difference, so test it before relying on these.
  std::string dxf_text_height, dxf_folder, dxf_scale, cursor_tolerance, grid_step, line_width;
};
// Hands out a reference, so a change is seen at once by other code on the same thread, while
// another thread has its own store.
PreferenceStore& ThePreferenceStore();

// The Form base is built before the members, which is why each control can take *this as its
// owner. The controls are destroyed before that base.
class FRM_Preference : public platform::Form {
 public:
  // The body runs once the controls below exist, so it may place and wire them in whatever order
  // it likes.
  FRM_Preference();

  // Headings and groups.
  platform::Label LblDatiSocieta{*this, "LblDatiSocieta"};
  platform::Frame framesocieta{*this, "framesocieta"};
  platform::Label lblREPORT_1{*this, "lblREPORT", 1};
  platform::Frame frelazione{*this, "frelazione"};
  platform::Label lblREPORT_0{*this, "lblREPORT", 0};
  platform::Frame fretini{*this, "fretini"};
  platform::Label lblTEXTURE_2{*this, "lblTEXTURE", 2};
  platform::Frame fmisura{*this, "fmisura"};
  platform::Label lblguida{*this, "lblguida"};
  platform::Frame GroupBox1{*this, "GroupBox1"};
  platform::Label lblTEXTURE_0{*this, "lblTEXTURE", 0};
  platform::Frame GroupBox2{*this, "GroupBox2"};
  // Company data.
  platform::Label Label1_17{*this, "Label1", 17};
  // TextDs has elements 1 to 8 and no element 0, so a loop over the array starts at 1.
  platform::TextBox TextDs_1{*this, "TextDs", 1};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox TextDs_2{*this, "TextDs", 2};
  platform::Label Label4_1{*this, "Label4", 1};
  platform::TextBox TextDs_3{*this, "TextDs", 3};
  platform::Label Label4_2{*this, "Label4", 2};
  // Not an element of TextDs although it sits between two of them: it is reached by its own name
  // with index -1.
  platform::TextBox Text_riga4{*this, "Text_riga4"};
  platform::Label Label9_1{*this, "Label9", 1};
  platform::TextBox TextLogo{*this, "TextLogo"};
  platform::CommandButton cmdImage{*this, "cmdImage"};
  platform::Label LabelAutorizzazione{*this, "LabelAutorizzazione"};
  platform::TextBox TextAutorizzazione{*this, "TextAutorizzazione"};
  platform::Label Label19{*this, "Label19"};
  platform::TextBox TextLogoA{*this, "TextLogoA"};
  platform::CommandButton PushButton1{*this, "PushButton1"};
  platform::Label LabelFirma1{*this, "LabelFirma1"};
  platform::TextBox TextFirma1{*this, "TextFirma1"};
  platform::Label LabelFirma2{*this, "LabelFirma2"};
  platform::TextBox TextFirma2{*this, "TextFirma2"};
  platform::Label Label5_1{*this, "Label5", 1};
  platform::TextBox TextDs_4{*this, "TextDs", 4};
  platform::Label Label6_1{*this, "Label6", 1};
  platform::TextBox TextDs_5{*this, "TextDs", 5};
  platform::Label Label7_1{*this, "Label7", 1};
  platform::TextBox TextDs_6{*this, "TextDs", 6};
  platform::Label Label8_1{*this, "Label8", 1};
  platform::TextBox TextDs_7{*this, "TextDs", 7};
  platform::Label Label3_6{*this, "Label3", 6};
  platform::TextBox TextDs_8{*this, "TextDs", 8};
  // Report.
  platform::Frame Frame1_0{*this, "Frame1", 0};
  platform::Label Label1_1{*this, "Label1", 1};
  // The indexed Text1 array holds elements 4 to 8, 10 and 11. A loop over it has to allow for the
  // gap at 9.
  platform::TextBox Text1_4{*this, "Text1", 4};
  platform::Label Label1_2{*this, "Label1", 2};
  platform::TextBox Text1_5{*this, "Text1", 5};
  platform::Label Label1_3{*this, "Label1", 3};
  platform::TextBox Text1_6{*this, "Text1", 6};
  platform::Label Label1_4{*this, "Label1", 4};
  platform::TextBox Text1_7{*this, "Text1", 7};
  platform::Frame fraSample1{*this, "fraSample1"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::Label Label3_5{*this, "Label3", 5};
  platform::Label PictTableI{*this, "PictTableI"};
  platform::Label Label4_0{*this, "Label4", 0};
  platform::Label PictTableB{*this, "PictTableB"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CheckBox Check2{*this, "Check2"};
  platform::Label Label5_0{*this, "Label5", 0};
  platform::TextBox Text1_8{*this, "Text1", 8};
  // Textures.
  platform::Label Label3_0{*this, "Label3", 0};
  // Here the suffix belongs to the name and there is no index: ask for "Text1_0" with -1, not
  // "Text1" with 0. The cPath buttons and Text1_22 follow the same pattern.
  platform::TextBox Text1_0{*this, "Text1_0"};
  platform::CommandButton cPath_0{*this, "cPath_0"};
  platform::Label Label3_2{*this, "Label3", 2};
  platform::TextBox Text1_1{*this, "Text1_1"};
  platform::CommandButton cPath_1{*this, "cPath_1"};
  platform::Label Label3_4{*this, "Label3", 4};
  platform::TextBox Text1_2{*this, "Text1_2"};
  platform::CommandButton cPath_2{*this, "cPath_2"};
  platform::Label Label3_3{*this, "Label3", 3};
  platform::TextBox Text1_3{*this, "Text1_3"};
  platform::CommandButton cPath_3{*this, "cPath_3"};
  platform::Label Label3_7{*this, "Label3", 7};
  platform::TextBox Text1_22{*this, "Text1_22"};
  platform::CommandButton cPath_22{*this, "cPath_22"};
  // Units, help, graphics.
  platform::OptionButton Option1_1{*this, "Option1", 1};
  platform::OptionButton Option1_2{*this, "Option1", 2};
  platform::OptionButton RdGuidaLocale{*this, "RdGuidaLocale"};
  platform::OptionButton RdGuidaWeb{*this, "RdGuidaWeb"};
  platform::Label lblgraficadimensionecursore{*this, "lblgraficadimensionecursore"};
  platform::TextBox TBCursoreAxeSize{*this, "TBCursoreAxeSize"};
  platform::CommandButton PushButton2{*this, "PushButton2"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};
  // Outside the visible area.
  platform::Frame FrameWWW{*this, "FrameWWW"};
  // These controls are ordinary members and hold values like the others, so code can fill and read
  // them by name though the user cannot reach them.
  platform::TextBox FlatEditWWW{*this, "FlatEditWWW"};
  platform::TextBox FlatEditWebStorage{*this, "FlatEditWebStorage"};
  platform::Frame fdxf{*this, "fdxf"};
  platform::Label Label6_0{*this, "Label6", 0};
  platform::TextBox Textdxf_cartella{*this, "Textdxf_cartella"};
  platform::Label Label7_0{*this, "Label7", 0};
  platform::TextBox Textdxf_testo{*this, "Textdxf_testo"};
  platform::Label Label8_0{*this, "Label8", 0};
  platform::TextBox Textdxf_scala{*this, "Textdxf_scala"};
  platform::Frame FrameSalva{*this, "FrameSalva"};
  platform::CheckBox ChkSave{*this, "ChkSave"};
  platform::TextBox TextSave{*this, "TextSave"};
  platform::Frame fcolori{*this, "fcolori"};
  platform::Label Label44{*this, "Label44"};
  platform::Label Label1_0{*this, "Label1", 0};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::Frame fgrafica{*this, "fgrafica"};
  platform::Label Label13{*this, "Label13"};
  platform::ComboBox cmbspess{*this, "cmbspess"};
  platform::Label Label1_7{*this, "Label1", 7};
  platform::TextBox Text1_11{*this, "Text1", 11};
  platform::Label Label1_6{*this, "Label1", 6};
  platform::TextBox Text1_10{*this, "Text1", 10};

  // The click handlers are public, so code outside the class can run them directly.
  void PushButton2_Click();
  void cmdCancel_Click();
  void Command3_Click();

 protected:
  void Form_Load() override;

 private:
  void Layout();
  void InitialValues();
  void Prep_User();
  void BrowseImage(platform::TextBox& field);
  void BrowseFolder(platform::TextBox& field);
  void PickColour(platform::Label& swatch);
};

// The dialog of this thread.
FRM_Preference& PreferenceForm();

// Dispatch is given the class itself as its parameter, and Members() supplies the names that
// callers can use at run time.
class Preferences : public base::Dispatch<Preferences> {
 public:
  Preferences();

  // The public fields have no setter, so assigning one runs no code and does not by itself alter a
  // dialog already on screen.
  bool HideUnit = false;
  std::string nodoselezionatokey;
  base::Variant frm;  // the dialog, by default this thread's FRM_Preference
  bool SchemaColoriVisibile = false, SchemaDXFVisibile = false, SchemaDatiSocieta = false;
  // Assigning this directly bypasses Language().
  std::int32_t VLanguage = 0;

  void Language(std::int32_t value);
  void Show();

  // Writes `value` into property `property` of control `name` (element `index`, -1 for
  // none) of `frm`, by name.
  void LetField(const char* name, int index, const char* property, const base::Variant& value);
  // Follows the index rule of LetField: "TextDs" with 3 means TextDs_3, while "Text_riga4" needs
  // -1.
  base::Variant GetField(const char* name, int index, const char* property);

  static std::vector<base::DispatchMember<Preferences>> Members();

 private:
  bool hide_retini_ = false, enable_colore2_ = false, hide_colore_sfondo_ = false;
  // Shared ownership keeps the object alive at least as long as this component holds it.
  std::shared_ptr<base::Object> default_frm_;
};

}  // namespace mdv::framework
