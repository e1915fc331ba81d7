#include "platform/desktop/x11/x11_window_tree.hpp"

#include <vector>

namespace platform::desktop::x11 {

bool hasProperty(Display* d, Window w, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                      &data) == Success &&
                   type != 0;
  if (data) XFree(data);
  return has;
}

Window findBelow(Display* d, Window top, int depth, const std::function<bool(Window)>& wanted) {
  std::vector<Window> level{top};
  for (int k = 0; k < depth && !level.empty(); ++k) {
    std::vector<Window> next;
    for (Window w : level) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d, w, &root, &parent, &children, &n)) continue;
      for (unsigned i = 0; i < n; ++i) next.push_back(children[i]);
      if (children) XFree(children);
    }
    for (Window w : next)
      if (wanted(w)) return w;
    level = std::move(next);
  }
  return 0;
}

}  // namespace platform::desktop::x11
