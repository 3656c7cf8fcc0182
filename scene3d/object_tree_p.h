#pragma once
// The object-tree entries that frames and meshes add to the host's controls, called
// by member name.

#include <cstdio>
#include <string>

#include "base/object.h"
#include "base/variant.h"

namespace mdv::scene3d {

// "K" and the tree's node count + 1 in at least three digits, after adding that node
// under `key` with relationship 4 (child).
inline std::string AddTreeNode(base::Object& tree, const std::string& key, const std::string& text) {
  const base::Variant nodes = base::CallByName(tree, "Nodes", base::InvokeKind::PropertyGet);
  const std::int32_t count =
      base::CallByName(nodes, "Count", base::InvokeKind::PropertyGet).ToLong();
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%03d", count + 1);
  base::Variant args[4] = {base::Variant(key), base::Variant(std::int32_t{4}), base::Variant(std::string(buf)),
                           base::Variant(text)};
  base::CallByName(nodes, "Add", base::InvokeKind::Method, args);
  return buf;
}

inline void AddListItem(base::Object& list, const std::string& text) {
  base::Variant args[1] = {base::Variant(text)};
  base::CallByName(list, "AddItem", base::InvokeKind::Method, args);
}


}  // namespace mdv::scene3d
