#include "thumbnail_toolbar.h"

#include "message_filter.h"
#include "utf16.h"

#include <shobjidl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovmere {
namespace {

// The buttons' ids, as WM_COMMAND's low word carries them.
constexpr UINT toggleId = 1;
constexpr UINT stopId = 2;
constexpr UINT previousId = 3;
constexpr UINT nextId = 4;
// The page's own text of its Stop button.
constexpr wchar_t stopTip[] = L"Stop";

// The glyphs' colour: that of the taskbar's own symbols, white on the dark
// taskbar and near-black when the user chose the light one ("Choose your
// default Windows mode").
std::uint32_t glyphColour() {
  DWORD light = 0;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER,
               L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"SystemUsesLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light ? 0x1A1A1Au : 0xFFFFFFu;
}

// A glyph drawn at the system's small-icon size in one colour, whose alpha
// is the glyph's coverage.
HICON makeIcon(Glyph glyph, std::uint32_t rgb) {
  const int size = GetSystemMetrics(SM_CXSMICON);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size; // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  const HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour)
    return nullptr;
  const std::vector<std::uint8_t> coverage = glyphCoverage(glyph, size);
  auto *pixels = static_cast<std::uint32_t *>(bits);
  for (size_t i = 0; i < coverage.size(); ++i)
    pixels[i] = static_cast<std::uint32_t>(coverage[i]) << 24 | rgb;
  // The colour's alpha decides; the mask only has to be there.
  const std::vector<BYTE> clear(static_cast<size_t>((size + 15) / 16 * 2 * size), 0);
  const HBITMAP mask = CreateBitmap(size, size, 1, 1, clear.data());
  ICONINFO parts{TRUE, 0, 0, mask, colour};
  const HICON icon = mask ? CreateIconIndirect(&parts) : nullptr;
  if (mask)
    DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

void setTip(THUMBBUTTON &button, const std::wstring &tip) {
  const size_t length =
      tip.size() < ARRAYSIZE(button.szTip) ? tip.size() : ARRAYSIZE(button.szTip) - 1;
  tip.copy(button.szTip, length);
  button.szTip[length] = L'\0';
}

} // namespace

ThumbnailToolbar::ThumbnailToolbar(HWND window)
    : window_(window), buttonCreatedMessage_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
  // Explorer's message, and the buttons' clicks, which the taskbar sends.
  acceptFromLessPrivileged(window_, buttonCreatedMessage_);
  acceptFromLessPrivileged(window_, WM_COMMAND);
}

ThumbnailToolbar::~ThumbnailToolbar() {
  if (taskbar_)
    taskbar_->Release();
  destroyIcons(icons_);
}

void ThumbnailToolbar::addButtons() {
  if (unavailable_)
    return;
  if (!taskbar_) {
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void **>(&taskbar_))) ||
        !taskbar_ || FAILED(taskbar_->HrInit())) {
      if (taskbar_)
        taskbar_->Release();
      taskbar_ = nullptr;
      unavailable_ = true;
      return;
    }
    makeIcons();
  }
  send(true);
}

void ThumbnailToolbar::themeChanged() {
  if (!taskbar_)
    return;
  const Icons replaced = makeIcons();
  send(false);
  destroyIcons(replaced);
}

ThumbnailToolbar::Icons ThumbnailToolbar::makeIcons() {
  const Icons replaced = icons_;
  const std::uint32_t rgb = glyphColour();
  for (const Glyph glyph : {Glyph::Play, Glyph::Pause, Glyph::Stop, Glyph::Previous, Glyph::Next})
    icons_[static_cast<size_t>(glyph)] = makeIcon(glyph, rgb);
  return replaced;
}

void ThumbnailToolbar::destroyIcons(const Icons &icons) {
  for (const HICON icon : icons)
    if (icon)
      DestroyIcon(icon);
}

void ThumbnailToolbar::show(const ThumbnailButtons &buttons) {
  if (buttons == shown_)
    return;
  shown_ = buttons;
  send(false);
}

void ThumbnailToolbar::send(bool newTaskbarButton) {
  if (!taskbar_)
    return;
  // Left to right, for good: the taskbar takes one set of buttons per
  // thumbnail and never reorders them.
  struct Shown {
    UINT id;
    Glyph glyph;
    std::wstring tip;
    bool enabled;
  };
  const Shown shown[] = {
      {previousId, Glyph::Previous, toUtf16(shown_.previousTip), shown_.toggleEnabled},
      {toggleId, shown_.toggleGlyph, toUtf16(shown_.toggleTip), shown_.toggleEnabled},
      {nextId, Glyph::Next, toUtf16(shown_.nextTip), shown_.toggleEnabled},
      {stopId, Glyph::Stop, stopTip, shown_.stopEnabled}};
  constexpr UINT count = ARRAYSIZE(shown);
  THUMBBUTTON buttons[count] = {};
  for (UINT i = 0; i < count; ++i) {
    buttons[i].dwMask = THB_ICON | THB_TOOLTIP | THB_FLAGS;
    buttons[i].iId = shown[i].id;
    buttons[i].hIcon = icons_[static_cast<size_t>(shown[i].glyph)];
    setTip(buttons[i], shown[i].tip);
    buttons[i].dwFlags = shown[i].enabled ? THBF_ENABLED : THBF_DISABLED;
  }
  // A new taskbar button has no toolbar, so the buttons are added; one that
  // has them already refuses a second set (a toolbar's buttons are fixed
  // once added), and takes the update. Before the taskbar has made the
  // button it refuses both, harmlessly: its message comes later.
  if (newTaskbarButton && SUCCEEDED(taskbar_->ThumbBarAddButtons(window_, count, buttons)))
    added_ = true;
  else if (added_)
    taskbar_->ThumbBarUpdateButtons(window_, count, buttons);
}

std::optional<MediaCommand> ThumbnailToolbar::clicked(WPARAM wParam) {
  if (HIWORD(wParam) != THBN_CLICKED)
    return std::nullopt;
  switch (LOWORD(wParam)) {
  case toggleId:
    return MediaCommand::PlayPause;
  case stopId:
    return MediaCommand::Stop;
  case previousId:
    return MediaCommand::Previous;
  case nextId:
    return MediaCommand::Next;
  default:
    return std::nullopt;
  }
}

} // namespace tovmere
