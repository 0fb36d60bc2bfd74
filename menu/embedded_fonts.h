#pragma once
// The font files the menu carries, embedded by the build from Debian's font packages
// (menu/CMakeLists.txt), so that nothing is read from the system's font folders.

namespace qv::menu {

struct EmbeddedFont {
  const unsigned char* data = nullptr;
  int size = 0;
};

// Liberation Sans Regular: the default font.
EmbeddedFont LiberationSansRegular();
// EB Garamond Regular cut down to its percent sign and digits, the digits its lining figures:
// the body's digits and percent sign when no Comic Sans MS serves it.
EmbeddedFont EbGaramondDigits();

}  // namespace qv::menu
