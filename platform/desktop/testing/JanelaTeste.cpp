// A program that shows titled top-level windows in an X server, for the tests
// of what finds and closes windows. One command per line on its input, one
// answer line on its output:
//   abrir <display>           connects                       -> ok | erro
//   janela <fecha|sem> <title> a mapped window whose title is <title>
//                             (_NET_WM_NAME and WM_NAME), with this
//                             process's _NET_WM_PID; "fecha": it takes
//                             WM_DELETE_WINDOW and is destroyed on it -> ok <id>
//   existe <id>               whether the window is still there and mapped -> sim | nao
//   fim                       ends
// Plain xcb, so it stands for any program's window, not for our own code.

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_connection_t* c = nullptr;
xcb_screen_t* screen = nullptr;

xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

void answer(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Every event so far: a delete request destroys its window.
void handleEvents(xcb_atom_t wmDelete) {
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
    if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if (m->data.data32[0] == wmDelete) xcb_destroy_window(c, m->window);
    }
    std::free(e);
  }
  xcb_flush(c);
}

void setText(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(text.size()), text.data());
}

std::string latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0xC0 && b < 0xC4 && i + 1 < utf8.size()) {
      out += static_cast<char>(((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

int main() {
  xcb_atom_t wmDelete = XCB_ATOM_NONE, wmProtocols = XCB_ATOM_NONE, netWmName = XCB_ATOM_NONE, netWmPid = XCB_ATOM_NONE,
             utf8 = XCB_ATOM_NONE;
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {c ? xcb_get_file_descriptor(c) : -1, POLLIN, 0}};
    if (::poll(fds, c ? 2 : 1, -1) < 0) continue;
    if (c) handleEvents(wmDelete);
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buf[512];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return 0;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const std::size_t space = line.find(' ');
      const std::string command = line.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (command == "fim") return 0;
      if (command == "abrir") {
        int number = 0;
        c = xcb_connect(rest.c_str(), &number);
        if (xcb_connection_has_error(c)) {
          answer("erro");
          return 1;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < number; ++i) xcb_screen_next(&it);
        screen = it.data;
        wmDelete = atom("WM_DELETE_WINDOW");
        wmProtocols = atom("WM_PROTOCOLS");
        netWmName = atom("_NET_WM_NAME");
        netWmPid = atom("_NET_WM_PID");
        utf8 = atom("UTF8_STRING");
        answer("ok");
      } else if (command == "janela") {
        const bool takesDelete = rest.rfind("fecha ", 0) == 0;
        const std::string title = rest.substr(rest.find(' ') + 1);
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        setText(w, netWmName, utf8, title);
        setText(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, latin1(title));
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        setText(w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
        const uint32_t pid = static_cast<uint32_t>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (takesDelete) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmProtocols, XCB_ATOM_ATOM, 32, 1, &wmDelete);
        xcb_map_window(c, w);
        // A round trip: the window is there before the test looks for it.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        answer("ok " + std::to_string(w));
      } else if (command == "existe") {
        handleEvents(wmDelete);
        const auto w = static_cast<xcb_window_t>(std::strtoul(rest.c_str(), nullptr, 10));
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        answer(r && r->map_state != XCB_MAP_STATE_UNMAPPED ? "sim" : "nao");
        std::free(r);
      } else {
        answer("?");
      }
    }
  }
}
