// Lines drawn on a section view (see section_lines.h).

#include "program/workspace/section_lines.h"

#include <algorithm>
#include <variant>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace mdv::workspace {

namespace {

// The model list's entry for all sections side by side.
constexpr const char* kAllSections = "All sec";

// A tag that is empty, null or fails to convert to text gives "", which LinkedToSection takes as
// no link, so one odd tag does not stop a walk over the drawing.
std::string TagText(const base::Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return {};
  try {
    return v.ToString();
  } catch (const base::Error&) {
    return {};
  }
}

}  // namespace

bool SectionShown(const Document& d) {
  return d.AllSectionsMode || (d.SectionMode && d.ActiveMesh && d.ActiveMesh->IsSection());
}

std::string SectionLineTag(const Document& d) {
  if (d.AllSectionsMode) return kAllSections;
  // ActiveMesh is not null here: with AllSectionsMode already ruled out, SectionShown is true only
  // after it has tested the pointer.
  if (SectionShown(d)) return d.ActiveMesh->Name;
  return {};
}

bool LinkedToSection(const Document& d, const terrain::PointList& line) {
  const std::string tag = TagText(line.Tag);
  if (tag.empty()) return false;
  const bool all = base::EqualsNoCase(tag, kAllSections);
  for (const MeshPtr& m : d.MeshCollection) {
    // The all-sections tag holds while at least one section model is left; a name tag needs its
    // own model, so "sec 1" links to the section "Sec 1" but not to a terrain model of that name.
    if (m && m->IsSection() && (all || base::EqualsNoCase(m->Name, tag))) return true;
  }
  return false;
}

std::vector<std::shared_ptr<terrain::PointList>> SectionLines(const Document& d) {
  std::vector<std::shared_ptr<terrain::PointList>> lines;
  for (const DrawingObject& o : d.DrawingObjects) {
    const auto* list = std::get_if<PointListPtr>(&o);
    if (list != nullptr && *list && LinkedToSection(d, **list)) lines.push_back(*list);
  }
  return lines;
}

void DropLinesOfGoneSections(Document& d, const std::vector<std::shared_ptr<terrain::PointList>>& before) {
  if (before.empty()) return;
  std::erase_if(d.DrawingObjects, [&](const DrawingObject& o) {
    const auto* list = std::get_if<PointListPtr>(&o);
    if (list == nullptr || !*list || LinkedToSection(d, **list)) return false;
    // Compared by pointer, not by tag: a line that was already unlinked when `before` was taken
    // stays in the drawing.
    return std::find(before.begin(), before.end(), *list) != before.end();
  });
}

void RetagSectionLines(Document& d, const std::string& from, const std::string& to) {
  for (const DrawingObject& o : d.DrawingObjects) {
    const auto* line = std::get_if<PointListPtr>(&o);
    // The whole tag must match, so renaming "Sec 1" leaves lines tagged "Sec 10" alone.
    if (line != nullptr && *line && base::EqualsNoCase(TagText((*line)->Tag), from)) (*line)->Tag = base::Variant(to);
  }
}

}  // namespace mdv::workspace
