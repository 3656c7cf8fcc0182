/*
 * Shortens long paths for display, turns exit codes into messages through the string table, and
 * selects the contents of an edit field. The Italian defaults appear when the table has no entry
 * for the number.
 */
#include "program/services/texts.h"

#include <vector>

#include "platform/forms.h"
#include "program/services/string_table.h"

namespace mdv::program {

std::string ShortPath(const std::string& text) {
  // Byte offsets of the characters (UTF-8 lead bytes).
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the top bits 10, so any other byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  // A text of 31 characters loses only its 16th: starts[15] ends the first part and starts[16]
  // begins the last 15.
  if (starts.size() <= 30) return text;
  return text.substr(0, starts[15]) + "..." + text.substr(starts[starts.size() - 15]);
}

std::string ProcessErrorText(std::int32_t code) {
  // They were fixed Italian texts: an English program showed them in Italian.
  switch (code) {
    case 1: return GetLangString(13460, "Elaborazione interrotta dall'utente");
    case 2:
      return GetLangString(13461,
                           "Le intersezioni di una polilinea sulla triangolazione provocano vincoli "
                           "errati. Correggi la posizione della polilinea.");
    case 3:
      return GetLangString(13462,
                           "Elaborazione interrotta a causa di informazioni mancanti. E' possibile che il "
                           "programma non riesca a completare un algoritmo a causa di parametri "
                           "insufficienti");
    case 4:
      return GetLangString(13463,
                           "Il poligono/polilinea passati o necessari per completare l'elaborazione non "
                           "risultano validi. I vertici non sono nell'ordine previsto, o la sequenza è "
                           "insufficiente");
    case 1000: return GetLangString(13464, "Un errore generico ha causato l'interruzione dell'elaborazione");
    case 1002:
      return GetLangString(13465, "Il formato previsto per il completamento dell'operazione non risulta valido");
    // An unknown code, 0 included, gives an empty text and not a general message.
    default: return {};
  }
}

void SelectEditText(platform::TextBox& edit) {
  // The start is set first, so the length is counted from the beginning of the text.
  edit.SelStart(0);
  edit.SelLength(1000);
}

}  // namespace mdv::program
