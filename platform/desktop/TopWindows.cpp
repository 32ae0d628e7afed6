/*
 * Finds top-level X11 windows by title or process and asks a window to close, through XCB and the
 * EWMH and ICCCM conventions. Each search or close opens its own Connection and drops it on
 * return, so calls share nothing but the display name, which a mutex guards. ok() has to be true
 * before the other Connection methods are used, because the constructor can stop halfway.
 * Exceptions end inside those three public functions, as an empty list, 0 or false.
 */
#include "platform/desktop/TopWindows.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/Strings.h"

namespace plat::desktop {

namespace {

// Guards the string behind displayOverride(), which hands out a bare reference: hold the lock for
// as long as that reference is used.
std::mutex displayMutex;
// Function-local: a static initialiser may allocate nothing.
std::string& displayOverride() {
  static std::string name;
  return name;
}

std::string displayName() {
  {
    std::lock_guard lock(displayMutex);
    // The returned copy is made before the lock is released. An empty override falls through to
    // DISPLAY, so setting an empty name undoes an earlier one.
    if (!displayOverride().empty()) return displayOverride();
  }
  const char* env = std::getenv("DISPLAY");
  return env ? env : "";
}

// WM_NAME of type STRING (and the ASCII of COMPOUND_TEXT) is ISO 8859-1.
std::string latin1ToUtf8(const char* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string hostName() {
  char buf[256] = {};
  // The last byte is kept out of the call's reach and stays zero, so buf is terminated even if a
  // long name is cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// XCB replies, errors and events come from malloc and belong to the caller, so they need free, not
// delete.
template <typename T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// One connection to the X server with the EWMH atoms, for one call.
class Connection {
 public:
  Connection() {
    const std::string name = displayName();
    if (name.empty()) return;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name.c_str(), &screen);
    // xcb_connect returns an object even on failure, and that object must still be disconnected.
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return;
    }
    c_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // Steps to the screen the display name asked for; rem counts the screens left and reaches 0
    // when there is no such screen.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    root_ = it.data->root;
    screen_ = screen;
    if (!xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(c_, &ewmh_), nullptr)) return;
    // Set only after ewmh_ is filled: the destructor wipes ewmh_ on this flag alone, and ok()
    // relies on it. After an earlier return c_ may be open, and is still disconnected.
    ewmhReady_ = true;
    wmState_ = atom("WM_STATE");
    wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
  }
  ~Connection() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (c_) xcb_disconnect(c_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The flag is tested first because c_ is null when no connection was made.
  bool ok() const { return ewmhReady_ && !xcb_connection_has_error(c_); }

  // The candidates, in the order the header gives.
  std::vector<xcb_window_t> topLevelWindows() {
    std::vector<xcb_window_t> windows;
    xcb_ewmh_get_windows_reply_t list;
    // The list points into the reply's memory, so it is copied before the wipe.
    if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screen_), &list, nullptr)) {
      windows.assign(list.windows, list.windows + list.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&list);
      return windows;
    }
    // No manager keeps a list: the root's children, topmost first.
    for (xcb_window_t w : children(root_)) {
      // Looks at the root's child and up to three levels below it, and takes at most one client
      // from each.
      if (xcb_window_t client = clientOf(w, 3)) windows.push_back(client);
    }
    // The server lists children from the bottom of the stack up; reversing puts the topmost first.
    std::reverse(windows.begin(), windows.end());
    return windows;
  }

  // _NET_WM_NAME, else WM_NAME, as UTF-8; empty when it has neither.
  std::string title(xcb_window_t w) {
    xcb_ewmh_get_utf8_strings_reply_t name;
    if (xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, w), &name, nullptr)) {
      // The property's text has no terminating zero, so its length must be passed.
      std::string text(name.strings, name.strings_len);
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
      return text;
    }
    return textProperty(xcb_icccm_get_wm_name(c_, w));
  }

  int pid(xcb_window_t w) {
    uint32_t value = 0;
    // 0 stands for a window that states no process; findByProcess refuses pid 0, so it can't match
    // such windows.
    if (!xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, w), &value, nullptr)) return 0;
    return static_cast<int>(value);
  }

  std::string clientMachine(xcb_window_t w) { return textProperty(xcb_icccm_get_wm_client_machine(c_, w)); }

  // Asks the window to go and waits up to limit. It subscribes to the window's events before
  // sending the request, or a quick end could pass unnoticed. False means that there was no polite
  // way to ask, or that no end was seen in time.
  bool close(xcb_window_t w, std::chrono::milliseconds limit) {
    // Told of its end from here on; an error means it is gone already.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Reply<xcb_generic_error_t> error(
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &mask)));
    if (error) return true;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    if (!attributes) return true;
    // A hidden window can only go by being destroyed.
    const bool mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;

    // The window's own WM_DELETE_WINDOW protocol comes first, then the window manager. With
    // neither, the window is left alone: its client is never killed by force.
    if (takesDelete(w)) {
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = w;
      event.type = ewmh_.WM_PROTOCOLS;
      event.data.data32[0] = wmDeleteWindow_;
      event.data.data32[1] = XCB_CURRENT_TIME;
      // With an empty event mask the server delivers the message to the client that created the
      // window.
      xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    } else if (managerCloses()) {
      xcb_ewmh_request_close_window(&ewmh_, screen_, w, XCB_CURRENT_TIME, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    } else {
      return false;
    }
    // XCB buffers requests; without the flush the wait below could run out with the request still
    // unsent.
    xcb_flush(c_);
    return waitForEnd(w, mapped, limit);
  }

 private:
  xcb_atom_t atom(const char* name) {
    // The 0 lets the server create a name it doesn't know yet, so NONE comes back only when the
    // request fails.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  std::vector<xcb_window_t> children(xcb_window_t w) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
  }

  bool hasProperty(xcb_window_t w, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return false;
    // Asks for zero bytes of the value: the reply's type alone tells whether the property exists.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
  }

  // A root child is a client itself when it carries the manager's WM_STATE
  // or a title; a manager's frame holds its client further down.
  xcb_window_t clientOf(xcb_window_t w, int depth) {
    // Tested before going down, so the outermost window that qualifies wins. depth is the number
    // of levels still allowed below w, and 0 as a result means no client was found.
    if (hasProperty(w, wmState_) || hasProperty(w, ewmh_._NET_WM_NAME) || hasProperty(w, XCB_ATOM_WM_NAME)) return w;
    if (depth == 0) return 0;
    for (xcb_window_t child : children(w)) {
      if (xcb_window_t client = clientOf(child, depth - 1)) return client;
    }
    return 0;
  }

  // The caller has sent the request already; this collects its reply. Text marked UTF8_STRING is
  // taken as it is, any other encoding is converted as Latin-1.
  std::string textProperty(xcb_get_property_cookie_t cookie) {
    xcb_icccm_get_text_property_reply_t property;
    if (!xcb_icccm_get_text_property_reply(c_, cookie, &property, nullptr)) return {};
    std::string text = property.encoding == ewmh_.UTF8_STRING ? std::string(property.name, property.name_len)
                                                              : latin1ToUtf8(property.name, property.name_len);
    xcb_icccm_get_text_property_reply_wipe(&property);
    return text;
  }

  bool takesDelete(xcb_window_t w) {
    xcb_icccm_get_wm_protocols_reply_t protocols;
    if (!xcb_icccm_get_wm_protocols_reply(c_, xcb_icccm_get_wm_protocols(c_, w, ewmh_.WM_PROTOCOLS), &protocols,
                                          nullptr))
      return false;
    const bool found = std::find(protocols.atoms, protocols.atoms + protocols.atoms_len, wmDeleteWindow_) !=
                       protocols.atoms + protocols.atoms_len;
    xcb_icccm_get_wm_protocols_reply_wipe(&protocols);
    return found;
  }

  // A manager runs that says it closes windows on request.
  bool managerCloses() {
    xcb_ewmh_get_atoms_reply_t supported;
    if (!xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screen_), &supported, nullptr))
      return false;
    const bool found = std::find(supported.atoms, supported.atoms + supported.atoms_len, ewmh_._NET_CLOSE_WINDOW) !=
                       supported.atoms + supported.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    return found;
  }

  bool waitForEnd(xcb_window_t w, bool mapped, std::chrono::milliseconds limit) {
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Empties XCB's queue before sleeping: events may have been read from the socket along with
      // earlier replies, and poll would not wake for those.
      while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
        // The top bit marks events sent by another client; masking it leaves the plain type.
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_DESTROY_NOTIFY && reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == w)
          return true;
        // An unmap counts as the end only for a window that was visible at the start.
        if (type == XCB_UNMAP_NOTIFY && mapped && reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == w)
          return true;
      }
      // Comes after the queue is drained, so an end already received still counts when the
      // connection breaks.
      if (xcb_connection_has_error(c_)) return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Worked out anew on each pass, so unrelated events don't extend the wait: with a limit of
      // 500 ms and an event after 200, about 300 remain. A limit of 0 checks the queue once and
      // gives up.
      if (left.count() <= 0) return false;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left.count()));
    }
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  int screen_ = 0;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  xcb_atom_t wmState_ = XCB_ATOM_NONE;
  xcb_atom_t wmDeleteWindow_ = XCB_ATOM_NONE;
};

}  // namespace

void setDisplayName(std::string name) {
  std::lock_guard lock(displayMutex);
  // Connections opened earlier keep their display; the new name counts from the next one.
  displayOverride() = std::move(name);
}

std::vector<WindowId> findByTitle(std::string_view title, bool ignoreCase) {
  std::vector<WindowId> found;
  try {
    Connection x;
    if (!x.ok()) return found;
    for (xcb_window_t w : x.topLevelWindows()) {
      const std::string t = x.title(w);
      // A window without a title yields an empty t, so an exact search for an empty title finds
      // those windows.
      if (ignoreCase ? plat::sameText(t, title) : t == title) found.push_back(w);
    }
  } catch (...) {  // no memory for the list: as nothing found
  }
  return found;
}

WindowId findByProcess(int pid) {
  // Without this, 0 would match windows that state no process.
  if (pid <= 0) return 0;
  try {
    Connection x;
    if (!x.ok()) return 0;
    const std::string host = hostName();
    for (xcb_window_t w : x.topLevelWindows()) {
      if (x.pid(w) != pid) continue;
      const std::string machine = x.clientMachine(w);
      // Process numbers mean something only on their own host, and X clients may run on another
      // one. A window that names no machine is taken as local; the first match in list order wins.
      if (machine.empty() || machine == host) return w;
    }
  } catch (...) {
  }
  return 0;
}

bool close(WindowId window, std::chrono::milliseconds limit) {
  // 0 is what findByProcess returns for nothing found, so closing its result directly succeeds
  // when there is no window.
  if (window == 0) return true;
  try {
    Connection x;
    return x.ok() && x.close(window, limit);
  } catch (...) {
    return false;
  }
}

}  // namespace plat::desktop
