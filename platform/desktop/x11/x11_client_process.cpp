#include "platform/desktop/x11/x11_client_process.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include "platform/desktop/x11/x11_display.hpp"

namespace platform::desktop::x11 {

namespace {

bool hasClientIds(Display* d) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // Client ids came with version 1.2.
  return XResQueryExtension(d, &eventBase, &errorBase) && XResQueryVersion(d, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 2));
}

// The resource base of the client owning xid, with its process id when the server knows it.
struct Owner {
  XID base = 0;
  std::optional<int32_t> pid;
};

std::optional<Owner> ownerOf(Display* d, XID xid) {
  QuietErrors quiet(d);
  XResClientIdSpec spec{xid, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  std::optional<Owner> out;
  if (XResQueryClientIds(d, 1, &spec, &count, &values) == Success) {
    for (long i = 0; i < count; ++i) {
      if (!out) out = Owner{values[i].spec.client, std::nullopt};
      if (XResGetClientIdType(&values[i]) != XRES_CLIENT_ID_PID) continue;
      const pid_t pid = XResGetClientPid(&values[i]);
      if (pid > 0) out->pid = static_cast<int32_t>(pid);
    }
  }
  if (values) XResClientIdsDestroy(count, values);
  return out;
}

std::optional<int32_t> lookUp(Display* d, uint32_t xid, bool freshConnection) {
  if (!d || xid == 0 || !hasClientIds(d)) return std::nullopt;
  auto owner = ownerOf(d, xid);
  // Client 0 is the server itself (the root window, its default colour map).
  if (!owner || owner->base == 0) return std::nullopt;
  // A connection opened just for the question owns nothing yet: an id in its range
  // belonged to a client that has gone and whose slot it took over.
  if (freshConnection) {
    auto self = ownerOf(d, XAllocID(d));
    if (!self || self->base == owner->base) return std::nullopt;
  }
  return owner->pid;
}

}  // namespace

std::optional<int32_t> clientProcessId(void* display, uint32_t xid) {
  return lookUp(static_cast<Display*>(display), xid, false);
}

std::optional<int32_t> clientProcessId(uint32_t xid) {
  DisplayPtr dp = openDisplay();
  if (!dp) return std::nullopt;
  return lookUp(static_cast<Display*>(dp.get()), xid, true);
}

}  // namespace platform::desktop::x11
