#pragma once
// The X clipboard (the CLIPBOARD selection) as a general pasteboard. The clipboard holds
// one item whose types are the owner's targets. The change count goes up whenever anyone
// takes the selection (XFixes tells), and with every change made here; not when an owner
// goes away. What this process
// writes it serves itself, from a thread of its own, until another client takes the
// selection; values larger than one request go out in pieces (an incremental transfer).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/file_manager.hpp"

namespace platform::desktop::x11 {

class X11Clipboard final : public Pasteboard {
 public:
  // Absent without a server or without the XFixes extension.
  static std::unique_ptr<X11Clipboard> open();
  ~X11Clipboard() override;

  int64_t changeCount() override;
  // The current owner's targets with their data, as one item; no items while no one owns
  // the clipboard. A target whose conversion fails or times out is left out.
  std::optional<std::vector<PasteboardItem>> items() override;
  void clearContents() override;
  void writeObjects(const std::vector<PasteboardItem>& items) override;
  // Reads every target of the owner, all at once, before it returns (text types that hold
  // another's plain text again are kept from that one reading, and the legacy forms of a
  // text past ASCII are made from its UTF-8 form when the owner is slow to make them or
  // the text is large: see `remade`); incomplete when the owner has not answered
  // everything by `deadline`. Put back, it is served at once.
  std::unique_ptr<PasteboardSnapshot> snapshot(std::chrono::steady_clock::time_point deadline) override;
  void restore(const PasteboardSnapshot& snapshot,
               const std::vector<std::pair<std::string, std::string>>& appended) override;
  // What this process serves ends with it: before it exits, this hands it to the
  // session's clipboard manager, when one runs, and waits until the manager has it (or
  // has stopped reading it). False when nothing was handed over.
  bool handOff();

  struct Impl;

 private:
  explicit X11Clipboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::desktop::x11
