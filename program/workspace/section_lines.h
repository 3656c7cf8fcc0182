#pragma once
// Lines drawn on a section view. A section view holds chainage and height, not plan
// coordinates: a line drawn while it shows is tagged with the section model's name
// (its link to the model), drawn on that view only, and no section is cut along it.
// Decided by what the view shows and by the models' kind, never by a name's letters.

#include <memory>
#include <string>
#include <vector>

namespace mdv::terrain {
class PointList;
}

namespace mdv::workspace {

class Document;

// Whether the view shows a section: one section model, or all of them side by side.
bool SectionShown(const Document& d);

// The tag a line drawn now takes: the name of the section model shown, or the model
// list's entry while all sections show; empty while the plan shows.
std::string SectionLineTag(const Document& d);

// Whether the line was drawn on a section view: its tag names a section model, or the
// view of all sections.
bool LinkedToSection(const Document& d, const terrain::PointList& line);

// The lines drawn on section views now.
std::vector<std::shared_ptr<terrain::PointList>> SectionLines(const Document& d);

// Sections went: the lines of `before` (SectionLines taken before) on no section view
// now go with them, so none comes back on the plan or joins a later section of the
// same name.
void DropLinesOfGoneSections(Document& d, const std::vector<std::shared_ptr<terrain::PointList>>& before);

// A section model named `from` is renamed `to`: the lines drawn on it follow the name.
void RetagSectionLines(Document& d, const std::string& from, const std::string& to);

}  // namespace mdv::workspace
