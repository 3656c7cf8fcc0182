/*
 * Holds the shared symbol library and a non-owning pointer to the current frame.
 */
#include "program/services/frame.h"

namespace mdv::program {

std::shared_ptr<symbols::Resource> SymbolLibrary;

namespace {
Frame* g_frame = nullptr;
}  // namespace

Frame::Frame(const std::string& name) : Form(name) {}

Frame::~Frame() {
  // A frame already replaced must leave its successor set.
  if (g_frame == this) g_frame = nullptr;
}

Frame* CurrentFrame() { return g_frame; }

void SetCurrentFrame(Frame* frame) { g_frame = frame; }

}  // namespace mdv::program
