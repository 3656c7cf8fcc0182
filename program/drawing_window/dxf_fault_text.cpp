/*
 * Joins numbered language strings with the counts, entity names and line numbers passed in;
 * PooledFaultText serves a whole pooled load and hands the out-of-step case to OutOfStepText,
 * while the other two stand alone.
 */
#include "program/drawing_window/dxf_fault_text.h"

#include <string>

#include "base/words.h"
#include "drawing/exchange/dxf_pooled.h"
#include "program/services/string_table.h"

namespace mdv::drawing_window {

using program::GetLangString;

std::string OutOfStepText(std::int64_t line, std::string_view entity, std::int64_t entity_line) {
  std::string text = GetLangString(11684) + " " + std::to_string(line) + GetLangString(11685);
  if (!entity.empty()) {
    text += "\r\n" + GetLangString(13750) + " " + std::string(entity) + " (" + base::Say(base::Word::kLine) + " " +
            std::to_string(entity_line) + ").";
  }
  return text;
}

std::string LackingText(std::int64_t count, std::string_view first, std::int64_t first_line) {
  // The count and string 14581 appear only above one: 3 gives the number before the first entity,
  // 1 goes straight to the entity.
  return GetLangString(14580) + " " + (count > 1 ? std::to_string(count) + ", " + GetLangString(14581) + " " : "") +
         std::string(first) + " (" + base::Say(base::Word::kLine) + " " + std::to_string(first_line) + ").";
}

std::string FrameLeftOutText(std::int64_t count) {
  return GetLangString(16606, "Left out as the program's own frame (scale, grid, legend):") + " " +
         std::to_string(count) + " " + GetLangString(count == 1 ? 16607 : 16608, count == 1 ? "entity" : "entities") +
         ".";
}

std::string PooledFaultText(const drawing::cDXFPooled& pooled) {
  // Out of step is tested first, since that report also names the entity left out.
  if (pooled.OutOfStepLine() > 0) {
    return OutOfStepText(pooled.OutOfStepLine(), pooled.BrokenEntity(), pooled.BrokenEntityLine());
  }
  // The line is added only when the description does not already hold its number, so it is not
  // told twice.
  std::string fault = pooled.Fault();
  // A file cut short is told where it ends.
  if (!fault.empty() && pooled.FaultLine() > 0 && fault.find(std::to_string(pooled.FaultLine())) == std::string::npos) {
    fault += " (" + base::Say(base::Word::kLine) + " " + std::to_string(pooled.FaultLine()) + ")";
  }
  return fault;
}

}  // namespace mdv::drawing_window
