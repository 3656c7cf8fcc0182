/*
 * Runs a preferences dialog and exposes its settings to late-bound callers. Writing a setting goes
 * by name to a control of the dialog; OK copies the controls into a per-thread store, and many
 * getters answer from that store, so a value just written reads back from them only after OK. A
 * few getters read the dialog itself while it is loaded. Loading the form resets captions and
 * values, then translates the captions by the language held in the store, so the language has to
 * be set before the dialog loads. Cancel closes the dialog and leaves the store as it was.
 */
#include "framework/services/preferences.h"

#include <cfenv>
#include <cmath>
#include <map>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/services/base_utilities.h"
#include "framework/services/form_object.h"
#include "platform/host.h"

namespace mdv::framework {
namespace {

using base::Variant;

constexpr std::int32_t kHeadingBack = 0xB8824D;
constexpr std::int32_t kHeadingText = 0xFFFFFF;
// Same value as kHeadingText but a separate role: it is the starting fill of the two table colour
// swatches, so the heading text can change without touching them.
constexpr std::int32_t kWindowColour = 0xFFFFFF;

// Captions by language 1..4; nullptr keeps the built-in caption.
struct Captions {
  // Points at a control owned by the form; the table that uses it lives only for one Prep_User
  // call.
  platform::Control* control;
  // Slot 0 is language 1 and slot 3 is language 4, so the index is the language number minus one.
  const char* text[4];
};

// Works byte by byte, so it suits plain ASCII captions. The cast to unsigned char is required:
// std::toupper is undefined for the negative values a signed char can hold.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Goes through text first, so a value stored as a string and one stored as a number are read by
// the same Base::Valr rules.
Variant NumberFromText(const Variant& v) { return Variant(Base::Valr(Variant(v.ToString()))); }

// Strips spaces only; tabs and line breaks stay. For "  2.5 " the first non-space is at 2 and the
// last at 4, so substr(2, 3) gives "2.5". Text made only of spaces has no first non-space and
// returns empty, which also keeps npos out of substr.
std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

// One store per thread, created on the first call there and destroyed when the thread ends.
// Settings confirmed on one thread are therefore not seen on another, while all Preferences
// objects on the same thread share them.
PreferenceStore& ThePreferenceStore() {
  thread_local PreferenceStore store;
  return store;
}

// One form per thread, like the store. It stays at the same address for the thread's life, which
// the click handlers rely on because they capture this.
FRM_Preference& PreferenceForm() {
  thread_local FRM_Preference form;
  return form;
}

// Builds the layout once and wires the handlers. Values are not set here; Form_Load does that, and
// repeats Layout, on each load.
FRM_Preference::FRM_Preference() : platform::Form("FRM_Preference") {
  Resize(13335, 9150);
  Layout();
  PushButton2.Click = [this] { PushButton2_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  // The two image buttons share one handler body and differ only in the field they fill; the
  // folder and colour buttons below follow the same pattern.
  cmdImage.Click = [this] { BrowseImage(TextLogo); };
  PushButton1.Click = [this] { BrowseImage(TextLogoA); };
  cPath_0.Click = [this] { BrowseFolder(Text1_0); };
  cPath_1.Click = [this] { BrowseFolder(Text1_1); };
  cPath_2.Click = [this] { BrowseFolder(Text1_2); };
  cPath_3.Click = [this] { BrowseFolder(Text1_3); };
  cPath_22.Click = [this] { BrowseFolder(Text1_22); };
  PictTableI.Click = [this] { PickColour(PictTableI); };
  PictTableB.Click = [this] { PickColour(PictTableB); };
  // Enter acts as OK and Escape as Annulla.
  PushButton2.Default(true);
  cmdCancel.Cancel(true);
}

// Sets containers, positions and built-in captions. It runs from the constructor and again from
// every Form_Load, so each step here must be repeatable and must not depend on the state left by
// an earlier run. Controls are given their container before they are moved, since their
// coordinates are relative to it.
void FRM_Preference::Layout() {
  auto heading = [](platform::Label& l, float left, float top, float width, const char* text) {
    l.Move(left, top, width, 315);
    l.Caption(text);
    l.BackColor(kHeadingBack);
    l.ForeColor(kHeadingText);
  };
  heading(LblDatiSocieta, 225, 150, 6195, " DATI SOCIETA'");
  framesocieta.Move(225, 600, 6195, 4335);
  framesocieta.Caption("Dati società");
  heading(lblREPORT_1, 150, 5025, 6390, "REPORT");
  frelazione.Move(150, 5475, 6315, 3270);
  heading(lblREPORT_0, 6750, 150, 6390, " TEXTURE");
  fretini.Move(6750, 600, 6390, 2475);
  heading(lblTEXTURE_2, 6750, 3150, 6390, " UM");
  fmisura.Move(6750, 3600, 6390, 600);
  heading(lblguida, 6750, 4350, 6390, "GUIDA UTENTE");
  GroupBox1.Move(6750, 4800, 6390, 600);
  heading(lblTEXTURE_0, 6750, 5550, 6390, " GRAFICA");
  GroupBox2.Move(6750, 6000, 6390, 600);

  // Places one label and field pair inside a frame. The label sits 30 lower than the field to line
  // up with its text. A field starts at 1700, so the default width 4300 ends at 6000, within the
  // 6195 of framesocieta; rows with a browse button pass 3800, ending at 5500 and leaving room for
  // the button at 5600.
  auto row = [](platform::Frame& in, platform::Label& label, const char* caption, platform::Control& field,
                float top, float field_width = 4300, float height = 300) {
    label.Container(&in);
    label.Caption(caption);
    label.Move(120, top + 30, 1550, 285);
    field.Container(&in);
    field.Move(1700, top, field_width, height);
  };
  row(framesocieta, Label1_17, "Riga 1", TextDs_1, 300);
  row(framesocieta, Label2, "Riga 2", TextDs_2, 720);
  row(framesocieta, Label4_1, "Riga 3", TextDs_3, 1140);
  row(framesocieta, Label4_2, "Riga 4", Text_riga4, 1560);
  row(framesocieta, Label9_1, "Logo", TextLogo, 1980, 3800);
  cmdImage.Container(&framesocieta);
  cmdImage.Move(5600, 1980, 420, 300);
  row(framesocieta, LabelAutorizzazione, "Authorization", TextAutorizzazione, 2400, 4300, 600);
  TextAutorizzazione.MultiLine(true);
  row(framesocieta, Label19, "Logo", TextLogoA, 3100, 3800);
  PushButton1.Container(&framesocieta);
  PushButton1.Move(5600, 3100, 420, 300);
  row(framesocieta, LabelFirma1, "Firma1", TextFirma1, 3520);
  row(framesocieta, LabelFirma2, "Firma2", TextFirma2, 3940, 4300, 300);
  // Hidden rows, below the group's bottom edge.
  const std::pair<platform::Label*, platform::TextBox*> hidden[] = {
      {&Label5_1, &TextDs_4}, {&Label6_1, &TextDs_5}, {&Label7_1, &TextDs_6},
      {&Label8_1, &TextDs_7}, {&Label3_6, &TextDs_8}};
  const char* hidden_captions[] = {"Città", "Prov.", "Tel. / Fax", "Email", "Sito"};
  // Tops run 4500, 4920, 5340, 5760 and 6180 while the frame is 4335 high. The fields are hidden
  // as well, yet they still take part: the Societa_ properties write them by name and OK stores
  // them.
  for (int i = 0; i < 5; ++i) {
    row(framesocieta, *hidden[i].first, hidden_captions[i], *hidden[i].second, 4500.0f + 420.0f * static_cast<float>(i));
    hidden[i].first->Visible(false);
    hidden[i].second->Visible(false);
  }

  Frame1_0.Container(&frelazione);
  Frame1_0.Move(120, 150, 2700, 2000);
  Frame1_0.Caption("Margini");
  // The order fixes the meaning of the Text1 indexes: 4 is top, 5 bottom, 6 left, 7 right.
  // PushButton2_Click, Command3_Click and the margin table in Members rely on the same mapping.
  const std::pair<platform::Label*, platform::TextBox*> margins[] = {
      {&Label1_1, &Text1_4}, {&Label1_2, &Text1_5}, {&Label1_3, &Text1_6}, {&Label1_4, &Text1_7}};
  const char* margin_captions[] = {"Superiore ", "Inferiore", "Sinistro", "Destro"};
  // Rows are 400 apart from 300, so the fourth field starts at 1500 and ends at 1800, inside the
  // 2000 of the frame.
  for (int i = 0; i < 4; ++i) {
    margins[i].first->Container(&Frame1_0);
    margins[i].first->Caption(margin_captions[i]);
    margins[i].first->Move(120, 330.0f + 400.0f * static_cast<float>(i), 1200, 285);
    margins[i].second->Container(&Frame1_0);
    margins[i].second->Move(1350, 300.0f + 400.0f * static_cast<float>(i), 800, 300);
  }
  fraSample1.Container(&frelazione);
  fraSample1.Move(2950, 150, 3250, 2000);
  fraSample1.Caption("Tabelle");
  Check1.Container(&fraSample1);
  Check1.Move(120, 300, 3000, 300);
  Check1.Caption("Celle con bordo");
  Label3_5.Container(&fraSample1);
  Label3_5.Move(120, 830, 2100, 285);
  Label3_5.Caption("Colore intestazione");
  PictTableI.Container(&fraSample1);
  PictTableI.Move(2300, 800, 700, 300);
  Label4_0.Container(&fraSample1);
  Label4_0.Move(120, 1330, 2100, 285);
  Label4_0.Caption("Colore sfondo");
  PictTableB.Container(&fraSample1);
  PictTableB.Move(2300, 1300, 700, 300);
  Command3.Container(&frelazione);
  Command3.Move(120, 2250, 2200, 345);
  Command3.Caption("DEFAULT");
  Check2.Container(&frelazione);
  Check2.Move(2450, 2270, 3750, 300);
  Check2.Caption("Inclusione cenni teorici in report");
  Label5_0.Container(&frelazione);
  Label5_0.Move(120, 2780, 1950, 285);
  Label5_0.Caption("Intestazione relazione");
  Text1_8.Container(&frelazione);
  Text1_8.Move(2100, 2750, 4100, 300);

  // Each entry ties a caption to its field and to the button that browses for it. The pairing must
  // match the Click handlers set in the constructor, or a button would fill a field on another
  // row.
  const std::tuple<platform::Label*, platform::TextBox*, platform::CommandButton*, const char*> textures[] = {
      {&Label3_0, &Text1_0, &cPath_0, "Terreni Incoerenti"},
      {&Label3_2, &Text1_1, &cPath_1, "Terreni Coerenti"},
      {&Label3_4, &Text1_2, &cPath_2, "Rocce"},
      {&Label3_3, &Text1_3, &cPath_3, "Altri Retini"},
      {&Label3_7, &Text1_22, &cPath_22, "Editor texture"}};
  for (int i = 0; i < 5; ++i) {
    auto [label, field, button, caption] = textures[i];
    // Tops run from 250 to 2050 in steps of 450; the last row ends at 2350, inside the 2475 of the
    // frame.
    const float top = 250.0f + 450.0f * static_cast<float>(i);
    label->Container(&fretini);
    label->Caption(caption);
    label->Move(120, top + 30, 2000, 285);
    field->Container(&fretini);
    field->Move(2200, top, 3500, 300);
    button->Container(&fretini);
    button->Move(5800, top, 420, 300);
    button->Caption("...");
  }
  // The fifth row is laid out with the others and then hidden. Its field still holds a value,
  // which Path_EditorTexture writes and OK stores.
  Label3_7.Visible(false);
  Text1_22.Visible(false);
  cPath_22.Visible(false);

  Option1_1.Container(&fmisura);
  Option1_1.Move(300, 160, 2800, 300);
  Option1_1.Caption("Sistema Tecnico");
  Option1_2.Container(&fmisura);
  Option1_2.Move(3300, 160, 2800, 300);
  Option1_2.Caption("Sistema S.I.");
  RdGuidaLocale.Container(&GroupBox1);
  RdGuidaLocale.Move(300, 160, 2800, 300);
  RdGuidaLocale.Caption("Guida locale");
  RdGuidaWeb.Container(&GroupBox1);
  RdGuidaWeb.Move(3300, 160, 2800, 300);
  RdGuidaWeb.Caption("Guida web");
  lblgraficadimensionecursore.Container(&GroupBox2);
  lblgraficadimensionecursore.Move(300, 190, 2900, 285);
  lblgraficadimensionecursore.Caption("Dimensione assi cursore");
  TBCursoreAxeSize.Container(&GroupBox2);
  TBCursoreAxeSize.Move(3300, 160, 1200, 300);
  PushButton2.Move(11100, 8400, 915, 345);
  PushButton2.Caption("Ok");
  cmdCancel.Move(12120, 8400, 915, 345);
  cmdCancel.Caption("Annulla");

  // Beyond the client width: never seen, reached by name.
  FrameWWW.Move(15375, 5250, 3000, 1200);
  // These fields have no visible place, but they hold the values of PathWWW and PathWebStorage
  // between a property write and OK.
  FlatEditWWW.Container(&FrameWWW);
  FlatEditWebStorage.Container(&FrameWWW);
  FlatEditWebStorage.Visible(false);
  fdxf.Move(17550, 10650, 4000, 1500);
  // Only the container is set, not a position: the frame lies to the right of the form's 13335
  // width, so the placing inside it never shows.
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &Label6_0, &Textdxf_cartella, &Label7_0, &Textdxf_testo, &Label8_0, &Textdxf_scala}) {
    c->Container(&fdxf);
  }
  Label6_0.Caption("Cartella di esportazione file");
  Label7_0.Caption("Grandezza testo");
  Label8_0.Caption("Fattore di scala");
  FrameSalva.Move(17850, 6450, 4000, 600);
  ChkSave.Container(&FrameSalva);
  ChkSave.Caption("Salva automaticamente ogni:");
  TextSave.Container(&FrameSalva);
  fcolori.Move(18810, 975, 4000, 3000);
  Label44.Move(18810, 600, 4000, 315);
  Label44.Caption("  Opzioni");
  Label1_0.Container(&fcolori);
  Label1_0.Caption("Schema colori");
  Combo1.Container(&fcolori);
  Combo1.Style(2);
  Command1.Container(&fcolori);
  Command1.Caption("Ripristina originali");
  fgrafica.Move(17850, 7800, 4000, 1500);
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           &Label13, &cmbspess, &Label1_7, &Text1_11, &Label1_6, &Text1_10}) {
    c->Container(&fgrafica);
  }
  Label13.Caption("Spessore linee");
  Label1_7.Caption("Tolleranza cursore");
  Label1_6.Caption("Passo griglia");
}

// Puts every editable control back to its starting value, so nothing typed in an earlier showing
// survives into the next load. A field added to the form needs an entry here too.
void FRM_Preference::InitialValues() {
  // Placeholder title, which remains when the store holds no language from 1 to 4; otherwise
  // Prep_User replaces it.
  Caption("Form1");
  for (platform::TextBox* t : {&TextDs_1, &TextDs_2, &TextDs_3, &Text_riga4, &TextLogo, &TextAutorizzazione,
                               &TextLogoA, &TextFirma1, &TextFirma2, &TextDs_4, &TextDs_5, &TextDs_6,
                               &TextDs_7, &TextDs_8, &Text1_4, &Text1_5, &Text1_6, &Text1_7, &Text1_8,
                               &FlatEditWWW, &FlatEditWebStorage, &Textdxf_cartella, &TextSave,
                               &Text1_11, &Text1_10}) {
    t->Text("");
  }
  // The texture folders start with the literal text "Text1" rather than blank, so that is what OK
  // stores for a folder nobody has set.
  for (platform::TextBox* t : {&Text1_0, &Text1_1, &Text1_2, &Text1_3, &Text1_22}) t->Text("Text1");
  Textdxf_testo.Text("1");
  Textdxf_scala.Text("1");
  // Matches the fallback that PushButton2_Click uses for a size it cannot accept.
  TBCursoreAxeSize.Text("30");
  Check1.Value(0);
  Check2.Value(0);
  ChkSave.Value(0);
  PictTableI.BackColor(kWindowColour);
  PictTableB.BackColor(kWindowColour);
  // No option starts chosen. If OK is pressed like that, MeasureUnit reads 0 and GuideType reads
  // 2.
  for (platform::OptionButton* o : {&Option1_1, &Option1_2, &RdGuidaLocale, &RdGuidaWeb}) o->Value(false);
  // Undoes a MeasureEnabledFrame write made during an earlier load.
  fmisura.Enabled(true);
  Combo1.Clear();
  cmbspess.Clear();
  cmbspess.Text("");
}

// The order matters. Some captions have no text for language 1 and keep what is already there:
// after a load in language 2, Label4_2 would still say "Row 4" if Layout did not first restore
// "Riga 4". Prep_User comes last because InitialValues resets the title and clears the combo box
// it fills.
void FRM_Preference::Form_Load() {
  Layout();  // the built-in captions again, before a language sets its own
  InitialValues();
  Prep_User();
}

// Translates the captions and fills the colour scheme list from the language in the store. It
// reads the language at load time, so a later change shows only when this runs again.
void FRM_Preference::Prep_User() {
  Combo1.Clear();
  const std::string& lang = ThePreferenceStore().language;
  // Matches the exact text, as Preferences::Language writes it with std::to_string. Anything else,
  // such as "5" or an unset language, gives 0: the built-in captions stay and Combo1 is left
  // empty.
  const int set = lang == "1" ? 1 : lang == "2" ? 2 : lang == "3" ? 3 : lang == "4" ? 4 : 0;
  if (set == 0) return;
  static const char* const kTitles[] = {"Preferenze", "Preferences", "Preferences", "Preferente"};
  Caption(kTitles[set - 1]);
  // One row per control, one column per language. With language "2", set is 2 and column 1 is
  // used, so Label2 becomes "Row 2". A control that is missing here keeps its caption from Layout.
  const Captions captions[] = {
      {&LblDatiSocieta, {"DATI SOCIETA'", "COMPANY", "EMPRESA", "FIRMA"}},
      {&lblguida, {"Tipo di guida", "Guide Type", "Guide Type", "Tip de ghid"}},
      {&lblgraficadimensionecursore,
       {"Dimensione assi cursore", "Cursor axes size", "Tamaño eje cursor", "Dimensiuni axe cursor"}},
      {&RdGuidaLocale, {"Locale", "Local", "Local", "Local"}},
      {&RdGuidaWeb, {"Web", "Web", "Web", "Web"}},
      {&Option1_1, {"Tecnico", "Technical", "Técnico", "Tehnici"}},
      {&Option1_2, {"S.I.", "S.I.", "S.I.", "S.I."}},
      {&framesocieta, {"Dati società", "Company Data", "Datos de la sociedad", "Date firma"}},
      {&Label1_17, {"Riga 1", "Row 1", "Línea 1", "Linie 1"}},
      {&Label2, {"Riga 2", "Row 2", "Línea 2", "Linie 2"}},
      {&Label4_1, {"Riga 3", "Row 3", "Línea 3", "Linie 3"}},
      {&Label4_2, {nullptr, "Row 4", "Línea 4", "Linie 4"}},
      {&Label9_1, {"Logo", "Logo", "Logo", "Logo"}},
      {&LabelAutorizzazione, {nullptr, "Authorization", "Autorización", "Autorizatie"}},
      {&LabelFirma1, {nullptr, "Signature 1", "Firma 1", "Semnatura 1"}},
      {&LabelFirma2, {nullptr, "Signature 2", "Firma 2", "Semnatura  2"}},
      {&Label5_1, {"Città", "Città", "Ciudad", "Oras"}},
      {&Label6_1, {"Prov.", "Prov.", "Prov.", "Judet"}},
      {&Label7_1, {"Tel./Fax", "Tel./Fax", "Tel./Fax", "Tel./Fax"}},
      {&Label8_1, {"Email", "Email", "Email", "Email"}},
      {&Label3_6, {"Sito", "Sito", "Sitio", "Site"}},
      {&Frame1_0, {"Margini pagina", "Page Margins", "Márgenes de Página", "Margini pagina"}},
      {&Label1_1, {"Superiore", "Top", "Superior", "Sus"}},
      {&Label1_2, {"Inferiore", "Bottom", "Inferior", "Jos"}},
      {&Label1_3, {"Sinistro", "Left", "Izquierdo", "Stanga"}},
      {&Label1_4, {"Destro", "Right", "Derecho", "Dreapta"}},
      {&fraSample1, {"Tabelle", "Table", "Tabla", "Tabel"}},
      {&Check1, {"Celle con bordo", "Frame Cells", "Borde Celdas", "Cadru celula"}},
      {&Label3_5, {"Colore intestazione", "Heading Colour", "Color Encabezado", "Culoare antet"}},
      {&Label4_0, {"Colore sfondo", "Background Colour", "Color Fondo", "Culoare fundal"}},
      {&Command3, {"Valori predefiniti", "Original Settings", "Condiciones iniciales", "Setarile originale"}},
      {&Check2, {"Inclusione teoria in relazione", "Include Technical notes", "Insertar", "Include note tehnice"}},
      {&Label5_0, {"Intestazione relazione", "Report heading", "Encabezado informe", "Antet raport"}},
      {&Label3_0, {"Terreni incoerenti", "Cohesionless terrains", "Terrenos sin cohesión", "Terenuri necoezive"}},
      {&Label3_2, {"Terreni coesivi", "Cohesive terrains", "Terrenos con cohesión", "Terenuri coezive"}},
      {&Label3_4, {"Rocce", "Rocks", "Rocas", "Roci"}},
      {&Label3_3, {"Altri", "Others", "Otro", "Altele"}},
      {&Label44, {"Opzioni", "Options", "Opciones", "Optiuni"}},
      {&Label1_0, {"Schema colori", "Colour Scheme", "Esquema colores", "Gama de culori"}},
      {&Command1, {"Ripristina originali", "Restore Original Settings", "Volver condiciones iniciales",
                   "Restaureaza setarile originale"}},
      {&Label13, {"Spessore linee", "Line Thickness", "Espesor líneas", "Grosime linii"}},
      {&Label1_7, {"Tolleranza cursore", "Cursor tolerance", "Tolerancia del cursor", "Toleranta cursor"}},
      {&Label1_6, {"Passo griglia", "Grid interval", "Intervalo de la malla", "Interval grila"}},
      {&Label6_0, {"Cartella di esportazione dei file", "File export folder", "File export folder",
                   "Dosarul (Folderul) pentru exportul fisierului"}},
      {&Label7_0, {"Grandezza del testo", "Text Size", "Tamaño fuente", "Marime text"}},
      {&Label8_0, {"Fattore di scala", "Scale Factor", "Factor de escala", "Factor de scala"}},
      {&ChkSave, {nullptr, "Save every", "Guardar cada", "Salveaza intotdeauna"}},
  };
  for (const Captions& c : captions) {
    // A nullptr entry skips the control. Only lblguida is put in capitals, to match the other
    // section headings: "Guide Type" becomes "GUIDE TYPE".
    if (const char* text = c.text[set - 1]) c.control->Caption(c.control == &lblguida ? Upper(text) : text);
  }
  static const char* const kSchemes[4][2] = {{"Colore finestra", "Colore primario linee"},
                                             {"Window Colour", "Line Colour"},
                                             {"Color ventana", "Color líneas"},
                                             {"Culoare ferestra", "Culoare linie"}};
  Combo1.AddItem(kSchemes[set - 1][0]);
  Combo1.AddItem(kSchemes[set - 1][1]);
  // Selects the first scheme so the list does not open with nothing chosen.
  if (Combo1.ListCount() > 0) Combo1.ListIndex(0);
}

// Copies every control into the store, then closes the form. Nothing is rejected; most fields are
// kept as the text that was typed and turned into numbers only when a getter asks. A new setting
// has to be copied here or its store getter will never see it.
void FRM_Preference::PushButton2_Click() {
  PreferenceStore& s = ThePreferenceStore();
  s.path_cohesive = Text1_1.Text();
  s.path_rocks = Text1_2.Text();
  s.path_incoerenti = Variant(Text1_0.Text());
  s.path_others = Variant(Text1_3.Text());
  s.path_editor = Variant(Text1_22.Text());
  s.firma2 = Variant(TextFirma2.Text());
  s.firma1 = Variant(TextFirma1.Text());
  s.autorizzazione = Variant(TextAutorizzazione.Text());
  s.logo = Variant(TextLogo.Text());
  s.logo_autorizzazione = Variant(TextLogoA.Text());
  s.web_storage = Variant(FlatEditWebStorage.Text());
  s.www = Variant(FlatEditWWW.Text());
  s.save_every = Variant(TextSave.Text());
  // The check boxes are stored as 16-bit numbers, not as booleans; the getters widen them through
  // long_of.
  s.save_state = Variant(static_cast<std::int16_t>(ChkSave.Value()));
  // Both options are stored separately, so that MeasureUnit can tell "neither chosen" from either
  // of the two.
  s.si_chosen = Variant(Option1_2.Value());
  s.tec_chosen = Variant(Option1_1.Value());
  s.header_footer = Variant(Text1_8.Text());
  s.cenni_teorici = Variant(static_cast<std::int16_t>(Check2.Value()));
  s.margin_bottom = Variant(Text1_5.Text());
  s.margin_top = Variant(Text1_4.Text());
  s.margin_right = Variant(Text1_7.Text());
  s.margin_left = Variant(Text1_6.Text());
  s.cell_style = Variant(static_cast<std::int16_t>(Check1.Value()));
  s.table_back = Variant(PictTableB.BackColor());
  s.table_heading = Variant(PictTableI.BackColor());
  s.riga1 = Variant(TextDs_1.Text());
  s.riga4 = Variant(Text_riga4.Text());
  s.riga2 = Variant(TextDs_2.Text());
  s.riga3 = Variant(TextDs_3.Text());
  s.citta = Variant(TextDs_4.Text());
  s.provincia = Variant(TextDs_5.Text());
  s.telefono = Variant(TextDs_6.Text());
  s.email = Variant(TextDs_7.Text());
  s.sito = Variant(TextDs_8.Text());
  // Anything but the local guide counts as the web guide, including neither option being chosen.
  s.guide_type = RdGuidaLocale.Value() ? 1 : 2;
  // From now on the live getters may answer from the store once the form is closed. The strings
  // copied below are the ones they read.
  s.live_stored = true;
  s.dxf_text_height = Textdxf_testo.Text();
  s.dxf_folder = Textdxf_cartella.Text();
  s.dxf_scale = Textdxf_scala.Text();
  s.cursor_tolerance = Text1_11.Text();
  s.grid_step = Text1_10.Text();
  s.line_width = cmbspess.Text();
  float v = static_cast<float>(Base::Valr(Variant(TBCursoreAxeSize.Text())));
  // Accepts sizes above 0 and up to 1000. Written as a negated range so that NaN, for which both
  // comparisons are false, also falls back to 30; so do 0, -5 and 1001. The limit also keeps the
  // cast to 16 bits in range.
  if (!(v > 0 && v <= 1000)) v = 30;
  // With the default rounding mode 12.5 becomes 12 and 13.5 becomes 14.
  s.cursor_size = static_cast<std::int16_t>(std::nearbyint(v));  // halves to even
  // Must stay last: the next load resets the controls, so the store has to hold their values by
  // now.
  Unload();
}

// Closes without copying, so the getters that read the store go on returning what the last OK
// saved.
void FRM_Preference::cmdCancel_Click() { Unload(); }

// Changes only the report group, and only in the dialog: the defaults reach the store when OK is
// pressed and are dropped by Annulla. The margins are 2.5 at top and bottom and 2 at left and
// right.
void FRM_Preference::Command3_Click() {
  Text1_4.Text(base::CStr(2.5));
  Text1_5.Text(base::CStr(2.5));
  Text1_6.Text(base::CStr(2.0));
  Text1_7.Text(base::CStr(2.0));
  PictTableI.BackColor(0xC0FFFF);
  PictTableB.BackColor(0xFFFFFF);
  Check2.Value(1);
  Check1.Value(1);
}

// Only a confirmed choice is written: a cancelled picker leaves the field as it was.
void FRM_Preference::BrowseImage(platform::TextBox& field) {
  // Used for both the company logo and the authorization logo; the caller picks the field. Only
  // the path is kept, the image is not opened here.
  platform::FileDialogRequest request;
  request.filter = "Image(*.jpg,*.bmp,*.gif)|*.jpg;*.bmp;*.gif";
  const platform::FileDialogResult r = platform::Host().OpenFileDialog(request);
  if (r.accepted) field.Text(r.path);
}

// An empty result stands for no choice, so the field keeps its text and can't be blanked through
// the picker.
void FRM_Preference::BrowseFolder(platform::TextBox& field) {
  const std::string folder = platform::Host().ChooseFolder("");
  if (!folder.empty()) field.Text(folder);
}

// Opens the picker on the swatch's present colour. The swatch's BackColor is the setting itself:
// OK reads it back from there.
void FRM_Preference::PickColour(platform::Label& swatch) {
  const std::int32_t colour = platform::Host().ChooseColor(swatch.BackColor());
  // A negative result means no choice. The test must let 0 through, because that is a colour too.
  if (colour >= 0) swatch.BackColor(colour);
}

// Preferences -------------------------------------------------------------------------

Preferences::Preferences() : default_frm_(MakeFormObject(PreferenceForm())) {
  // frm may later be replaced by a caller, while default_frm_ keeps the built-in form's object, so
  // the live getters can tell whether frm is still that one.
  frm = Variant(default_frm_);
}

// Sets a property of a control found by name on frm, so it also works on a form object that a
// caller has put in its place. An index of 0 or more is passed as an argument, as in
// frm.Text1(6).Text = value; -1 means the name alone identifies the control. The store is not
// touched, and an error from either call reaches the caller.
void Preferences::LetField(const char* name, int index, const char* property, const Variant& value) {
  std::vector<Variant> at;
  if (index >= 0) at.push_back(Variant(static_cast<std::int32_t>(index)));
  const Variant control = base::CallByName(frm, name, base::InvokeKind::PropertyGet, at);
  std::vector<Variant> v = {value};
  base::CallByName(control, property, base::InvokeKind::PropertyLet, v);
}

// Reading counterpart of LetField, with the same name and index rules. It is used by the live
// getters, the others not needing the form.
Variant Preferences::GetField(const char* name, int index, const char* property) {
  std::vector<Variant> at;
  if (index >= 0) at.push_back(Variant(static_cast<std::int32_t>(index)));
  const Variant control = base::CallByName(frm, name, base::InvokeKind::PropertyGet, at);
  return base::CallByName(control, property, base::InvokeKind::PropertyGet);
}

// Records the language twice: in this object, for Show and the getter, and as text in the store,
// where Prep_User looks for it. Writing the VLanguage property changes only the object, so it
// doesn't affect the captions.
void Preferences::Language(std::int32_t value) {
  VLanguage = value;
  ThePreferenceStore().language = std::to_string(value);
}

// The tag is set before the Show call so that the form already carries the language number when it
// appears. Both calls go through frm and so reach a replaced form.
void Preferences::Show() {
  std::vector<Variant> tag = {Variant(std::to_string(VLanguage))};
  base::CallByName(frm, "Tag", base::InvokeKind::PropertyLet, tag);
  base::CallByName(frm, "Show", base::InvokeKind::Method);
}

// Builds the table that maps member names and call kinds to handlers. The handlers receive the
// Preferences object at call time and so are not tied to one instance. The helpers below register
// the common shapes; a name registered with only one kind can only be read or only be written.
std::vector<base::DispatchMember<Preferences>> Preferences::Members() {
  using base::RequiredArg;
  using Args = std::span<Variant>;
  constexpr auto kGet = base::InvokeKind::PropertyGet, kLet = base::InvokeKind::PropertyLet,
                 kSet = base::InvokeKind::PropertySet, kMethod = base::InvokeKind::Method;
  // The value of a property write is its last argument. For an empty list it asks RequiredArg for
  // index 0, because size() - 1 would wrap around to a huge number.
  auto last = [](Args a) -> Variant& { return RequiredArg(a, a.empty() ? 0 : a.size() - 1); };
  // Refers to the function, not to the store. Each handler calls s() when it runs and gets the
  // store of the thread it runs on; binding the store here would tie the table to the thread that
  // built it.
  auto& s = ThePreferenceStore;
  std::vector<base::DispatchMember<Preferences>> m;
  auto field_let = [&](std::string_view member, const char* control, int index, const char* property,
                       bool trim = false) {
    // Writes to the dialog only. The closure keeps the control and property pointers, so callers
    // must pass string literals or others that outlive the table.
    m.push_back({member, kLet, [=](Preferences& p, Args a) {
                   Variant v = last(a);
                   // Trimming turns the value into text, so it suits only Text properties.
                   if (trim) v = Variant(Trimmed(v.ToString()));
                   p.LetField(control, index, property, v);
                   return Variant();
                 }});
  };
  auto store_get = [&](std::string_view member, std::function<Variant()> get) {
    // Ignores the object, so every Preferences instance on a thread reads the same value, even one
    // whose frm was replaced.
    m.push_back({member, kGet, [get](Preferences&, Args) { return get(); }});
  };
  auto text_of = [](const Variant& v) { return Variant(v.ToString()); };
  auto long_of = [](const Variant& v) {
    // A setting that no OK has stored yet is Empty and reads as 0.
    return Variant(v.IsEmpty() ? std::int32_t{0} : v.ToLong());
  };
  auto bool_field = [&](std::string_view member, bool Preferences::*f) {
    // Registers the getter and setter for a flag kept in the object itself, with no part played by
    // the dialog or the store.
    m.push_back({member, kGet, [f](Preferences& p, Args) { return Variant(p.*f); }});
    m.push_back({member, kLet, [=](Preferences& p, Args a) { p.*f = last(a).ToBool(); return Variant(); }});
  };
  // A live field: the dialog's text while it is loaded; after an OK closed it, what OK
  // stored; else the freshly loaded field.
  auto live_get = [&](std::string_view member, const char* control, int index, const char* property,
                      std::string PreferenceStore::*stored, bool number) {
    m.push_back({member, kGet, [=](Preferences& p, Args) {
                   Variant v;
                   // All three conditions are needed. Without a past OK the stored text means
                   // nothing; while the form is loaded its field is newer than the store; and a
                   // form set by the caller is not the one whose OK filled the store. After an OK
                   // and then a cancelled showing, this still gives the values of that OK.
                   if (s().live_stored && !PreferenceForm().Loaded() &&
                       p.frm.ToObject().get() == p.default_frm_.get()) {
                     v = Variant(s().*stored);
                   } else {
                     v = p.GetField(control, index, property);
                   }
                   // The stored and the dialog value are converted alike, so the result type
                   // doesn't depend on which source was used.
                   return number ? NumberFromText(v) : Variant(v.ToString());
                 }});
  };

  bool_field("HideUnit", &Preferences::HideUnit);
  m.push_back({"nodoselezionatokey", kGet, [](Preferences& p, Args) { return Variant(p.nodoselezionatokey); }});
  m.push_back({"nodoselezionatokey", kLet, [=](Preferences& p, Args a) { p.nodoselezionatokey = last(a).ToString(); return Variant(); }});
  m.push_back({"frm", kGet, [](Preferences& p, Args) { return p.frm; }});
  // Redirects the setters, the live getters and Show to another form object. The getters that read
  // the store are unaffected.
  m.push_back({"frm", kSet, [=](Preferences& p, Args a) { p.frm = last(a); return Variant(); }});
  bool_field("SchemaColoriVisibile", &Preferences::SchemaColoriVisibile);
  bool_field("SchemaDXFVisibile", &Preferences::SchemaDXFVisibile);
  bool_field("SchemaDatiSocieta", &Preferences::SchemaDatiSocieta);
  m.push_back({"VLanguage", kGet, [](Preferences& p, Args) { return Variant(p.VLanguage); }});
  m.push_back({"VLanguage", kLet, [=](Preferences& p, Args a) { p.VLanguage = last(a).ToLong(); return Variant(); }});
  // A fixed text; the setter below accepts a value and drops it.
  m.push_back({"CompanyName", kGet, [](Preferences&, Args) { return Variant("Mendrova"); }});
  m.push_back({"CompanyName", kLet, [](Preferences&, Args) { return Variant(); }});
  m.push_back({"DimesTexture", kGet, [](Preferences&, Args) { return Variant(); }});
  m.push_back({"DimesTexture", kLet, [](Preferences&, Args) { return Variant(); }});
  m.push_back({"Version", kGet, [](Preferences&, Args) { return Variant("19 0"); }});
  // The getter returns the rounded size from the last OK, while the setter fills the dialog's text
  // field, where OK will check the range.
  m.push_back({"GraficCursorSize", kGet, [=](Preferences&, Args) { return Variant(static_cast<float>(s().cursor_size)); }});
  m.push_back({"GraficCursorSize", kLet, [=](Preferences& p, Args a) {
                 p.LetField("TBCursoreAxeSize", -1, "Text", Variant(base::CStr(last(a).ToSingle())));
                 return Variant();
               }});
  m.push_back({"Language", kGet, [](Preferences& p, Args) { return Variant(p.VLanguage); }});
  m.push_back({"Language", kLet, [=](Preferences& p, Args a) { p.Language(last(a).ToLong()); return Variant(); }});
  // Both names can be read and written without error, but the value is always 0 and a write
  // changes nothing.
  for (const char* name : {"LinecolorPrimary", "LinecolorSecondary"}) {
    m.push_back({name, kGet, [](Preferences&, Args) { return Variant(std::int32_t{0}); }});
    m.push_back({name, kLet, [](Preferences&, Args) { return Variant(); }});
  }
  field_let("Relaz_TablecolorHeading", "PictTableI", -1, "BackColor");
  store_get("Relaz_TablecolorHeading", [=] { return long_of(s().table_heading); });
  field_let("Relaz_TablecolorBack", "PictTableB", -1, "BackColor");
  store_get("Relaz_TablecolorBack", [=] { return long_of(s().table_back); });
  field_let("Relaz_TableStyleCell", "Check1", -1, "Value");
  store_get("Relaz_TableStyleCell", [=] { return long_of(s().cell_style); });
  // The indexes follow the Text1 numbering of Layout. Writing " 3 " to Relaz_MargineSinistro puts
  // "3" in Text1(6); the getter returns the new margin only once OK has copied it to margin_left.
  const std::tuple<const char*, int, Variant PreferenceStore::*> margins[] = {
      {"Relaz_MargineSinistro", 6, &PreferenceStore::margin_left},
      {"Relaz_MargineDestro", 7, &PreferenceStore::margin_right},
      {"Relaz_MargineSuperiore", 4, &PreferenceStore::margin_top},
      {"Relaz_MargineInferiore", 5, &PreferenceStore::margin_bottom}};
  for (const auto& [name, index, field] : margins) {
    field_let(name, "Text1", index, "Text", true);
    // f = field copies the member pointer into the closure, so the getter does not depend on this
    // local table after the function returns.
    store_get(name, [=, f = field] { return NumberFromText(s().*f); });
  }
  field_let("Relaz_CenniTeorici", "Check2", -1, "Value");
  store_get("Relaz_CenniTeorici", [=] { return long_of(s().cenni_teorici); });
  field_let("Relaz_HeaderFooter", "Text1", 8, "Text");
  // Returned as stored, so before the first OK a caller gets whatever the store started with
  // rather than a converted text.
  store_get("Relaz_HeaderFooter", [=] { return s().header_footer; });
  // 2 is the S.I. system, 1 the technical one and 0 means neither was chosen or no OK has happened
  // yet. Each value is tested for Empty before it is converted.
  store_get("MeasureUnit", [=] {
    if (!s().si_chosen.IsEmpty() && s().si_chosen.ToBool()) return Variant(std::int32_t{2});
    if (!s().tec_chosen.IsEmpty() && s().tec_chosen.ToBool()) return Variant(std::int32_t{1});
    return Variant(std::int32_t{0});
  });
  m.push_back({"MeasureEnabledFrame", kLet, [=](Preferences& p, Args a) {
                 p.LetField("fmisura", -1, "Enabled", Variant(last(a).ToBool()));
                 return Variant();
               }});
  m.push_back({"MeasureUnit", kLet, [=](Preferences& p, Args a) {
                 const std::int32_t v = last(a).ToLong();
                 // The number doubles as the control index: 1 selects Option1_1 and 2 selects
                 // Option1_2. Other numbers are ignored and leave the present choice.
                 if (v == 1 || v == 2) p.LetField("Option1", v, "Value", Variant(true));
                 return Variant();
               }});
  m.push_back({"GuideType", kLet, [=](Preferences& p, Args a) {
                 // Only 1 selects the local guide; any other number selects the web one, the same
                 // split that OK and the getter use.
                 p.LetField(last(a).ToLong() == 1 ? "RdGuidaLocale" : "RdGuidaWeb", -1, "Value", Variant(true));
                 return Variant();
               }});
  store_get("GuideType", [=] { return Variant(static_cast<std::int16_t>(s().guide_type == 1 ? 1 : 2)); });
  field_let("SalvaAutomaticamente", "ChkSave", -1, "Value");
  store_get("SalvaAutomaticamente", [=] { return long_of(s().save_state); });
  field_let("SalvaOgni", "TextSave", -1, "Text");
  store_get("SalvaOgni", [=] { return s().save_every; });
  // These getters convert to text, so callers get a string even for a setting not stored yet.
  const std::tuple<const char*, const char*, Variant PreferenceStore::*> texts[] = {
      {"PathWWW", "FlatEditWWW", &PreferenceStore::www},
      {"PathWebStorage", "FlatEditWebStorage", &PreferenceStore::web_storage},
      {"Autorizzazionelogo", "TextLogoA", &PreferenceStore::logo_autorizzazione},
      {"logo", "TextLogo", &PreferenceStore::logo},
      {"Autorizzazione", "TextAutorizzazione", &PreferenceStore::autorizzazione},
      {"Firma1", "TextFirma1", &PreferenceStore::firma1},
      {"Firma2", "TextFirma2", &PreferenceStore::firma2}};
  for (const auto& [name, control, field] : texts) {
    field_let(name, control, -1, "Text");
    store_get(name, [=, f = field] { return text_of(s().*f); });
  }
  // Here the full control name is given with -1, while the margins use "Text1" with an index; the
  // form object must answer to both forms.
  field_let("Path_Terrain_Incoerenti", "Text1_0", -1, "Text");
  store_get("Path_Terrain_Incoerenti", [=] { return s().path_incoerenti; });
  field_let("Path_Terrain_Cohesive", "Text1_1", -1, "Text");
  store_get("Path_Terrain_Cohesive", [=] { return Variant(s().path_cohesive); });
  field_let("Path_Terrain_Rocks", "Text1_2", -1, "Text");
  store_get("Path_Terrain_Rocks", [=] { return Variant(s().path_rocks); });
  field_let("Path_Terrain_Others", "Text1_3", -1, "Text");
  store_get("Path_Terrain_Others", [=] { return s().path_others; });
  field_let("Path_EditorTexture", "Text1_22", -1, "Text");
  store_get("Path_EditorTexture", [=] { return s().path_editor; });
  // The live settings need the same control named in both calls, and a store field that
  // PushButton2_Click fills from that control.
  field_let("DXF_AltezzaText", "Textdxf_testo", -1, "Text", true);
  live_get("DXF_AltezzaText", "Textdxf_testo", -1, "Text", &PreferenceStore::dxf_text_height, true);
  field_let("DXF_PathSave", "Textdxf_cartella", -1, "Text", true);
  live_get("DXF_PathSave", "Textdxf_cartella", -1, "Text", &PreferenceStore::dxf_folder, false);
  field_let("DXF_Scale", "Textdxf_scala", -1, "Text");
  live_get("DXF_Scale", "Textdxf_scala", -1, "Text", &PreferenceStore::dxf_scale, false);
  field_let("Tol_Cur", "Text1", 11, "Text");
  live_get("Tol_Cur", "Text1", 11, "Text", &PreferenceStore::cursor_tolerance, true);
  field_let("Step_Grid", "Text1", 10, "Text");
  live_get("Step_Grid", "Text1", 10, "Text", &PreferenceStore::grid_step, false);
  field_let("Spes_Linee", "cmbspess", -1, "Text");
  live_get("Spes_Linee", "cmbspess", -1, "Text", &PreferenceStore::line_width, true);
  // Same shape as the text settings above, but the getters return the stored value unconverted.
  // Societa_Logo shares its field and store entry with logo, so writing either one changes both.
  const std::tuple<const char*, const char*, int, Variant PreferenceStore::*> company[] = {
      {"UtenteRiga4", "Text_riga4", -1, &PreferenceStore::riga4},
      {"UtenteRiga1", "TextDs", 1, &PreferenceStore::riga1},
      {"UtenteRiga2", "TextDs", 2, &PreferenceStore::riga2},
      {"UtenteRiga3", "TextDs", 3, &PreferenceStore::riga3},
      {"Societa_citta", "TextDs", 4, &PreferenceStore::citta},
      {"Societa_Provincia", "TextDs", 5, &PreferenceStore::provincia},
      {"Societa_TelefonoFax", "TextDs", 6, &PreferenceStore::telefono},
      {"Societa_Email", "TextDs", 7, &PreferenceStore::email},
      {"Societa_SitoInternet", "TextDs", 8, &PreferenceStore::sito},
      {"Societa_Logo", "TextLogo", -1, &PreferenceStore::logo}};
  for (const auto& [name, control, index, field] : company) {
    field_let(name, control, index, "Text");
    store_get(name, [=, f = field] { return s().*f; });
  }
  m.push_back({"ColoreSfondoFinestra", kLet, [](Preferences&, Args) { return Variant(); }});
  // Writes the same field as nodoselezionatokey, under a second name that can only be written.
  m.push_back({"selezionanodokey", kLet, [=](Preferences& p, Args a) { p.nodoselezionatokey = last(a).ToString(); return Variant(); }});
  m.push_back({"HideRetini", kLet, [=](Preferences& p, Args a) { p.hide_retini_ = last(a).ToBool(); return Variant(); }});
  // Accepted so that a caller's write succeeds, with no effect on the dialog or the store.
  for (const char* name : {"HideTolleranza", "HidePassoGriglia", "HideScaleDXF"}) {
    m.push_back({name, kLet, [](Preferences&, Args) { return Variant(); }});
  }
  m.push_back({"EnableColore2", kLet, [=](Preferences& p, Args a) { p.enable_colore2_ = last(a).ToBool(); return Variant(); }});
  m.push_back({"HideColoreSfondo", kLet, [=](Preferences& p, Args a) { p.hide_colore_sfondo_ = last(a).ToBool(); return Variant(); }});
  m.push_back({"Show", kMethod, [](Preferences& p, Args) { p.Show(); return Variant(); }});
  return m;
}

}  // namespace mdv::framework
