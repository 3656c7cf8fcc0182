/*
 * Keeps the program's settings and object-page properties as one constant table and turns each row
 * into a property of a PropHandler. For a row, DeclareCatalogue resolves the texts through Lookup,
 * declares the property with its default still as text, adds the list choices and last checks the
 * value that came from the settings store. These steps depend on their order, since choices carry
 * no key and the check needs the full list. The table is not changed after it is built, and
 * SettingsCatalogue lends the same rows to other readers. ActsAtStartOnly stands apart from the
 * table and knows its setting by key.
 */
#include "program/workspace/settings_catalogue.h"

#include <string>

#include "base/text_case.h"
#include "base/variant.h"
#include "program/services/string_table.h"
#include "program/workspace/prop_handler.h"

namespace mdv::workspace {

namespace {

// Turns a table entry into the text to show, for captions, descriptions and choices alike. The
// sign of the number picks the source: {-1, "0 - XY"} gives "0 - XY" in every language, {10133,
// "Colore"} asks the string table for 10133 and offers "Colore" as the fallback, and {0, ""} gives
// "". An empty caption is meaningful to the handler, which then shows the key, so the row "xMin"
// is captioned "xMin".
std::string Lookup(const CatalogueText& t) {
  // Tested before the other cases so that 0 is not looked up as a string number. A text placed
  // beside a 0 would be ignored, so a fixed text needs a negative number.
  if (t.number == 0) return {};
  // Any negative number counts as a fixed text, though the table uses -1. It suits words that are
  // the same in each language, such as the axis pairs of "2DView". The copy gives the handler a
  // string of its own in place of a view.
  if (t.number < 0) return std::string(t.text);
  // The fallback goes along with the number, so an entry with a text still shows something when
  // the string table lacks its number. Entries with "" have nothing of their own to fall back on
  // and depend on the string table for their wording.
  return program::GetLangString(t.number, std::string(t.text));
}

// group, category, key, type, default, editor, caption, description, private, hidden,
// choices.
const std::vector<SettingRow> kCatalogue = {
    {"app", 10457, "BackColor", 3, "16777215", 1, {10435, ""}, {10436, ""}, false, false, {}},
    {"app", 10457, "SelColor", 3, "255", 1, {10437, ""}, {10438, ""}, false, false, {}},
    {"app", 10457, "ShowRuler", 11, "1", 2, {10439, ""}, {10440, ""}, false, false, {}},
    {"app", 10457, "DinInfo", 11, "0", 2, {10441, ""}, {10442, ""}, false, false, {}},
    {"app", 10457, "Grip", 5, "3", 5, {10443, ""}, {10444, ""}, false, false, {}},
    {"app", 10457, "UndoOn", 11, "1", 2, {10445, ""}, {10446, ""}, false, false, {}},
    {"app", 10457, "DxEnable", 11, "0", 2, {10447, ""}, {10448, ""}, false, false, {}},
    {"app", 10457, "Win3D", 11, "1", 2, {10449, ""}, {10450, ""}, false, true, {}},
    {"app", 10457, "v3DAnimate", 11, "1", 2, {10451, ""}, {10452, ""}, false, true, {}},
    {"app", 10457, "v3DMode", 3, "0", 6, {10453, ""}, {10454, ""}, false, true, {{10455, ""}, {10456, ""}}},
    {"app", 10458, "ScalaEnabled", 11, "1", 2, {10459, ""}, {10460, ""}, false, false, {}},
    {"app", 10458, "ScalaFont", 8, "Arial", 3, {10461, ""}, {10462, ""}, false, false, {}},
    {"app", 10458, "ScalaFontSize", 4, "8", 5, {10463, ""}, {10464, ""}, false, false, {}},
    {"app", 10458, "ScalaDecimali", 3, "0", 5, {10465, ""}, {10466, ""}, false, false, {}},
    {"app", 10458, "ScalaColor", 3, "8421504", 1, {10467, ""}, {10468, ""}, false, false, {}},
    {"app", 10458, "ScalaPasso", 5, "20", 5, {10469, ""}, {10470, ""}, false, false, {}},
    {"app", 10458, "ScalaPassoY", 5, "20", 5, {10471, ""}, {10472, ""}, false, false, {}},
    {"app", 10458, "2DView", 3, "0", 6, {10473, ""}, {10474, ""}, false, false, {{-1, "0 - XY"}, {-1, "1 - XZ"}, {-1, "2 - ZY"}}},
    {"app", 10458, "GridMode", 3, "4", 6, {10475, ""}, {10476, ""}, false, false, {{10477, ""}, {10478, ""}, {10479, ""}, {10480, ""}, {10481, ""}}},
    {"app", 10458, "ShowLegenda", 11, "1", 2, {10482, ""}, {10483, ""}, false, false, {}},
    {"app", 10458, "HeightLegenda", 5, "20", 5, {10484, ""}, {10485, ""}, false, false, {}},
    {"app", 10458, "LegTacche", 3, "20", 5, {10486, ""}, {10487, ""}, false, false, {}},
    {"app", 10488, "xMin", 5, "-100", 5, {0, ""}, {0, ""}, false, false, {}},
    {"app", 10488, "yMin", 5, "-100", 5, {0, ""}, {0, ""}, false, false, {}},
    {"app", 10488, "zMin", 5, "0", 5, {0, ""}, {0, ""}, false, false, {}},
    {"app", 10488, "xMax", 5, "100", 5, {0, ""}, {0, ""}, false, false, {}},
    {"app", 10488, "yMax", 5, "100", 5, {0, ""}, {0, ""}, false, false, {}},
    {"app", 10488, "zMax", 5, "20", 5, {0, ""}, {0, ""}, false, false, {}},
    {"app", 10489, "pntAutoNum", 8, "", 5, {10490, ""}, {0, ""}, false, false, {}},
    {"app", 10489, "pntcolor", 3, "8388608", 1, {10133, "Colore"}, {0, ""}, false, false, {}},
    {"app", 10489, "pntsymb", 3, "1", 6, {10491, ""}, {0, ""}, false, false, {{10492, ""}, {10493, ""}, {10494, ""}, {10495, ""}}},
    {"app", 10496, "pntds", 5, "4", 5, {10497, ""}, {0, ""}, false, false, {}},
    {"app", 10496, "pntDecimal", 3, "2", 5, {10498, ""}, {10499, ""}, false, false, {}},
    {"app", 10496, "pntDecTol", 5, "0.01", 5, {10500, ""}, {10501, ""}, false, false, {}},
    {"app", 10496, "pntDecMode", 3, "1", 6, {10502, ""}, {10503, ""}, false, false, {{10504, ""}, {10505, ""}}},
    {"app", 10506, "ColorEdge", 3, "12632256", 1, {10507, ""}, {10508, ""}, false, false, {}},
    {"app", 10506, "ColorTri", 3, "0", 6, {10509, ""}, {10510, ""}, false, false, {{10511, ""}, {10512, ""}, {10513, ""}, {10514, ""}, {10515, ""}, {10516, ""}, {10517, ""}}},
    {"app", 10506, "TriPaint", 3, "2", 6, {10518, ""}, {10519, ""}, false, false, {{10520, ""}, {10521, ""}, {10522, ""}, {10523, ""}, {10524, ""}}},
    {"app", 10506, "TriRifVol", 5, "0", 5, {10525, ""}, {10526, ""}, false, true, {}},
    {"app", 10506, "TriQuoteEnabled", 11, "1", 2, {10527, ""}, {10528, ""}, false, false, {}},
    {"app", 10506, "exttri", 11, "1", 2, {10529, ""}, {0, ""}, false, false, {}},
    {"app", 10530, "triredo", 11, "True", 2, {10531, ""}, {10532, ""}, false, false, {}},
    {"app", 10530, "trimode", 3, "0", 6, {10533, ""}, {10534, ""}, false, false, {{10535, ""}, {10536, ""}, {10537, ""}}},
    {"app", 10530, "trianisca", 11, "0", 2, {10962, "Scala triangoli"}, {10972, "Indica, per triangolazione Anisotropica, se devono essere scalati i triangoli o se devono avere tutti gli angoli uguali"}, false, false, {}},
    {"app", 10530, "trianimaxv", 3, "500", 5, {10963, "Max vertici aggiunti"}, {10973, "Indica, per triangolazione Anisotropica, il numero massimo di vertici da aggiungere (altrimenti potrebbe verificarsi un loop illimitato)"}, false, false, {}},
    {"app", 10530, "trivor", 3, "0", 6, {-1, "Voronoi Diagram"}, {10974, "Tipo di dati da ottenere da Voronoi Diagram"}, false, false, {{-1, "0 - Voronoi Sites"}, {-1, "1 - Voronoi Vertex"}, {-1, "2 - Polilinee"}}},
    {"app", 10530, "triVorCol", 3, "16711680", 1, {10965, "Colore dati Voronoi"}, {10975, "Colore dei dati grafici restituiti da Voronoi Diagram"}, false, false, {}},
    {"app", 10530, "triGRP", 3, "0", 5, {10966, "Gruppo Triangoli"}, {10976, "Assegna un codice di raggruppamento per i triangoli generati, per l'assegnazione di texture/colori/trasparenze 3D"}, false, false, {}},
    {"app", 10538, "lvlclr", 3, "8388608", 1, {10539, ""}, {10540, ""}, false, false, {}},
    {"app", 10538, "lvlclrd", 3, "16711680", 1, {10541, ""}, {10542, ""}, false, false, {}},
    {"app", 10538, "lvlArr", 11, "1", 2, {10543, ""}, {10544, ""}, false, false, {}},
    {"app", 10538, "lvlstepz", 5, "10", 5, {10545, ""}, {10546, ""}, false, false, {}},
    {"app", 10538, "lvldir", 5, "10", 5, {10547, ""}, {10548, ""}, false, false, {}},
    {"app", 10538, "lvlstart", 11, "1", 2, {10549, ""}, {10550, ""}, false, false, {}},
    {"app", 10538, "lvlstartz", 5, "0", 5, {10551, ""}, {10552, ""}, false, false, {}},
    {"app", 10538, "lvllabels", 11, "0", 2, {10553, ""}, {10554, ""}, false, false, {}},
    {"app", 10538, "lvlIsoZone", 3, "0", 6, {10555, ""}, {10556, ""}, false, false, {{10557, ""}, {10558, ""}}},
    {"app", 10559, "SezTabClr", 3, "8421504", 1, {10560, ""}, {10561, ""}, false, false, {}},
    {"app", 10559, "SezSlopeClr", 3, "16776960", 1, {10562, ""}, {10563, ""}, false, false, {}},
    {"app", 10559, "SezVertClr", 3, "128", 1, {10564, ""}, {10565, ""}, false, false, {}},
    {"app", 10559, "SezFontClr", 3, "16711680", 1, {10566, ""}, {10567, ""}, false, false, {}},
    {"app", 10559, "SezFontSize", 5, "1.5", 5, {10568, ""}, {10569, ""}, false, false, {}},
    {"app", 10559, "SezDimRow", 5, "12", 5, {10570, ""}, {10571, ""}, false, false, {}},
    {"app", 10559, "SezScaleX", 5, "100", 5, {10572, ""}, {10573, ""}, false, false, {}},
    {"app", 10559, "SezScaleY", 5, "100", 5, {10574, ""}, {10575, ""}, false, false, {}},
    {"app", 10559, "SezBaseQ", 5, "0", 5, {10576, ""}, {10577, ""}, false, false, {}},
    {"app", 10559, "SezNome", 11, "1", 2, {10578, ""}, {10579, ""}, false, false, {}},
    {"app", 10559, "SezQuota", 11, "1", 2, {10580, ""}, {10581, ""}, false, false, {}},
    {"app", 10559, "SezDistP", 11, "1", 2, {10582, ""}, {10583, ""}, false, false, {}},
    {"app", 10559, "SezDistPr", 11, "1", 2, {10584, ""}, {10585, ""}, false, false, {}},
    {"app", 10559, "SezDistInc", 11, "1", 2, {10586, ""}, {10587, ""}, false, false, {}},
    {"pnt", 10588, "pntname", 8, "", 5, {10589, ""}, {10590, ""}, true, false, {}},
    {"pnt", 10588, "pntx", 5, "0", 5, {10591, ""}, {10592, ""}, true, false, {}},
    {"pnt", 10588, "pnty", 5, "0", 5, {10593, ""}, {10594, ""}, true, false, {}},
    {"pnt", 10588, "pntz", 5, "0", 5, {10595, ""}, {10596, ""}, false, false, {}},
    {"lin", 10597, "linName", 8, "", 5, {10598, ""}, {10599, ""}, true, false, {}},
    {"lin", 10597, "linColor", 3, "8388608", 1, {10600, ""}, {10601, ""}, false, false, {}},
    {"lin", 10597, "linstyle", 3, "0", 6, {10602, ""}, {10603, ""}, false, false, {{10604, ""}, {10605, ""}, {10606, ""}, {10607, ""}}},
    {"lin", 10597, "linThick", 5, "1", 5, {10608, ""}, {10608, ""}, false, false, {}},
    {"lin", 10597, "lingeo", 3, "0", 6, {10609, ""}, {10610, ""}, false, false, {{10611, ""}, {10612, ""}}},
    {"lin", 10597, "linuse", 3, "0", 6, {10613, ""}, {10613, ""}, false, false, {{10614, ""}, {10615, ""}}},
    {"lin", 10616, "linarrow", 3, "0", 6, {10617, ""}, {10618, ""}, false, false, {{10619, ""}, {10620, ""}, {10621, ""}, {10622, ""}}},
    {"lin", 10616, "linarrsym", 3, "0", 6, {10623, ""}, {0, ""}, false, false, {{10624, ""}, {10625, ""}, {10626, ""}, {10627, ""}}},
    {"lin", 10616, "LinArrTh", 5, "3", 5, {10628, ""}, {0, ""}, false, false, {}},
    {"lin", 10629, "linx", 5, "0", 5, {10630, ""}, {0, ""}, true, false, {}},
    {"lin", 10629, "liny", 5, "0", 5, {10631, ""}, {0, ""}, true, false, {}},
    {"lin", 10629, "linz", 5, "0", 5, {10632, ""}, {0, ""}, true, false, {}},
    {"pol", 10633, "PolName", 8, "", 5, {10634, ""}, {0, ""}, true, false, {}},
    {"pol", 10633, "PolColor", 3, "8388608", 1, {10635, ""}, {0, ""}, false, false, {}},
    {"pol", 10633, "PolFillColor", 3, "12632256", 1, {10636, ""}, {0, ""}, false, false, {}},
    {"pol", 10633, "PolBitmap", 8, "", 7, {10637, ""}, {0, ""}, false, false, {}},
    {"pol", 10633, "PolFill", 3, "0", 6, {10638, ""}, {0, ""}, false, false, {{10639, ""}, {10640, ""}, {10641, ""}}},
    {"pol", 10633, "polbmpMask", 3, "12632256", 1, {10642, ""}, {0, ""}, false, false, {}},
    {"pol", 10633, "Polstyle", 3, "1", 6, {10643, ""}, {0, ""}, false, false, {{10644, ""}, {10645, ""}, {10646, ""}, {10647, ""}, {10648, ""}}},
    {"pol", 10633, "PolThick", 5, "1", 5, {10649, ""}, {0, ""}, false, false, {}},
    {"pol", 10633, "poluse", 3, "0", 6, {10650, ""}, {0, ""}, false, false, {{10651, "0 - Poligono semplice"}, {10652, "1 - Perimetro Vincolato"}, {10653, "2 - Area di esclusione"}}},
    {"pol", 10629, "polx", 5, "0", 5, {10630, ""}, {0, ""}, true, false, {}},
    {"pol", 10629, "poly", 5, "0", 5, {10631, ""}, {0, ""}, true, false, {}},
    {"pol", 10629, "polz", 5, "0", 5, {10632, ""}, {0, ""}, true, false, {}},
    {"bmp", 10654, "bmpFile", 8, "", 7, {10655, ""}, {0, ""}, false, false, {}},
    {"bmp", 10654, "BmpEdge", 11, "0", 2, {10656, ""}, {0, ""}, false, false, {}},
    {"bmp", 10654, "BmpStretch", 3, "0", 6, {10657, ""}, {0, ""}, false, false, {{10658, ""}, {10659, ""}, {10660, ""}}},
    {"bmp", 10654, "BmpX", 5, "0", 5, {10661, ""}, {10662, ""}, true, false, {}},
    {"bmp", 10654, "BmpY", 5, "0", 5, {10663, ""}, {10664, ""}, true, false, {}},
    {"bmp", 10654, "BmpW", 5, "0", 5, {10665, ""}, {10669, ""}, true, false, {}},
    {"bmp", 10654, "BmpH", 5, "0", 5, {10667, ""}, {10668, ""}, true, false, {}},
    {"dxf", 10670, "dxfX", 5, "0", 5, {10671, ""}, {10672, ""}, true, false, {}},
    {"dxf", 10670, "dxfY", 5, "0", 5, {10673, ""}, {10674, ""}, true, false, {}},
    {"dxf", 10670, "dxfW", 5, "0", 5, {10675, ""}, {10676, ""}, true, false, {}},
    {"dxf", 10670, "dxfH", 5, "0", 5, {10677, ""}, {10678, ""}, true, false, {}},
    {"dxf", 10670, "dxfSX", 5, "0", 5, {10679, ""}, {10680, ""}, true, false, {}},
    {"dxf", 10670, "dxfSY", 5, "0", 5, {10681, ""}, {10682, ""}, true, false, {}},
    {"dxf", 10670, "dxfAn", 5, "0", 5, {10683, ""}, {10684, ""}, true, false, {}},
    {"txt", 10685, "txtText", 8, "", 5, {10686, ""}, {0, ""}, false, false, {}},
    {"txt", 10685, "txtColor", 3, "0", 1, {10687, ""}, {0, ""}, false, false, {}},
    {"txt", 10685, "txtFont", 8, "Arial", 3, {10688, ""}, {0, ""}, false, false, {}},
    {"eff", 10689, "effmodel", 3, "0", 6, {10690, ""}, {0, ""}, false, false, {{10691, ""}, {10692, ""}}},
    {"eff", 10689, "effSize", 5, "10", 5, {10693, ""}, {0, ""}, false, false, {}},
    {"eff", 10689, "effDepth", 5, "10", 5, {10694, ""}, {0, ""}, false, false, {}},
    {"tri", 10695, "tricolor", 3, "8388608", 1, {10696, ""}, {0, ""}, false, false, {}},
    {"tri", 10695, "triGroup", 3, "0", 5, {10697, ""}, {0, ""}, false, false, {}},
};

}  // namespace

// Lends a view of the table without copying it. The rows and the literals their views point to
// last as long as the program, so a caller may keep the span. The table holds vectors and is built
// during static initialisation, so a static initialiser in another source file must not count on
// finding it ready.
std::span<const SettingRow> SettingsCatalogue() { return kCatalogue; }

// Meant to run once for a handler: a second run would meet keys already declared, and Additem
// raises Error 457 for those. The same error stops the loop if two rows share a key, and keys are
// matched without regard to case, so a new key must differ from the others by more than capitals.
// Nothing is undone on an error; the rows declared before it stay on the handler.
void DeclareCatalogue(PropHandler& handler) {
  // Each row is finished, choices and check included, before the next one is declared. A new
  // setting therefore needs a row in the table and no code here, but its place matters: a row put
  // in the middle moves the later ones down in the declared order.
  for (const SettingRow& row : kCatalogue) {
    // The default goes in as text and Additem converts it by data_type, just as it does a value
    // found in the store: with nothing stored, "3" for "Grip" (type 5) becomes the Double 3, and
    // "1" for "ShowRuler" (type 11) becomes True. The category is passed both as its number, which
    // names the store section whatever the language, and as its translated text for the grid. The
    // last argument is Visible, so the row's hidden flag is turned round.
    handler.Additem(std::string(row.group), row.category, program::GetLangString(row.category),
                    std::string(row.key), row.data_type, base::Variant(std::string(row.default_text)),
                    row.editor, Lookup(row.caption), row.is_private, Lookup(row.description), !row.hidden);
    // AddComboItem takes no key and so relies on the property declared just above; another Additem
    // in between would send the choices to the wrong one. Their order gives their numbers, counted
    // from 0: "2DView" gets "0 - XY", "1 - XZ" and "2 - ZY", and its default "0" is the first. A
    // stored 3 would be beyond this list, and the check after the loop puts 0 in its place. Rows
    // without choices add nothing but are still checked, for instance for a number that is not
    // finite.
    for (const CatalogueText& choice : row.choices) handler.AddComboItem(Lookup(choice));
    // The store's value is read before the choices are known: one it cannot hold (a
    // choice beyond the list) gives way to the default.
    handler.KeepAcceptable(row.key, std::string(row.default_text));
  }
}

// Ignores case as the handler's own key lookup does, so "dxenable" is recognised too. It only
// answers the question: code that loads a project or restores a snapshot has to ask it and leave
// the setting out. A key that is not declared gives false rather than an error. Another setting of
// this kind must be named here, because the table has no column for it.
bool ActsAtStartOnly(std::string_view key) { return base::EqualsNoCase(key, "DxEnable"); }

}  // namespace mdv::workspace
