#pragma once

// The Windows Runtime interfaces of the System Media Transport Controls that
// the host calls, declared here from their published slot orders and IIDs so
// that the program needs no SDK header of the Windows Runtime. Every
// interface derives from IInspectable (slots 3-5); methods the host never
// calls are declared only as far as they keep later slots in place. Methods
// are __stdcall, booleans are one byte (the Windows Runtime's Boolean),
// enums 32 bit, and strings are HSTRINGs the caller keeps.

#include <windows.h>

#include <unknwn.h>

namespace tovmere::smtc {

// The Windows Runtime's Boolean: one byte, 0 or 1.
using Boolean = unsigned char;
// An HSTRING: the handle of an immutable Windows Runtime string.
using HString = struct HStringHandle *;

struct EventRegistrationToken {
  INT64 value;
};

// {DDB0472D-C911-4A1F-86D9-DC3D71A95F5A}
inline constexpr IID interopId = {
    0xddb0472d, 0xc911, 0x4a1f, {0x86, 0xd9, 0xdc, 0x3d, 0x71, 0xa9, 0x5f, 0x5a}};
// {99FA3FF4-1742-42A6-902E-087D41F965EC}
inline constexpr IID controlsId = {
    0x99fa3ff4, 0x1742, 0x42a6, {0x90, 0x2e, 0x08, 0x7d, 0x41, 0xf9, 0x65, 0xec}};
// {8ABBC53E-FA55-4ECF-AD8E-C984E5DD1550}
inline constexpr IID displayUpdaterId = {
    0x8abbc53e, 0xfa55, 0x4ecf, {0xad, 0x8e, 0xc9, 0x84, 0xe5, 0xdd, 0x15, 0x50}};
// {6BBF0C59-D0A0-4D26-92A0-F978E1D18E7B}
inline constexpr IID musicPropertiesId = {
    0x6bbf0c59, 0xd0a0, 0x4d26, {0x92, 0xa0, 0xf9, 0x78, 0xe1, 0xd1, 0x8e, 0x7b}};
// {B7F47116-A56F-4DC8-9E11-92031F4A87C2}
inline constexpr IID buttonPressedArgsId = {
    0xb7f47116, 0xa56f, 0x4dc8, {0x9e, 0x11, 0x92, 0x03, 0x1f, 0x4a, 0x87, 0xc2}};
// TypedEventHandler<SystemMediaTransportControls,
// SystemMediaTransportControlsButtonPressedEventArgs>, the IID the Windows
// Runtime derives from that instance of the generic handler:
// {0557E996-7B23-5BAE-AA81-EA0D671143A4}
inline constexpr IID buttonPressedHandlerId = {
    0x0557e996, 0x7b23, 0x5bae, {0xaa, 0x81, 0xea, 0x0d, 0x67, 0x11, 0x43, 0xa4}};
// IAgileObject {94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}: an object any thread
// may call directly, as the button handler is.
inline constexpr IID agileObjectId = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

// MediaPlaybackStatus
enum PlaybackStatus : int { closed = 0, changing = 1, stopped = 2, playing = 3, paused = 4 };
// MediaPlaybackType
enum PlaybackType : int { unknownType = 0, music = 1, video = 2, image = 3 };
// SystemMediaTransportControlsButton
enum Button : int {
  play = 0,
  pause = 1,
  stop = 2,
  record = 3,
  fastForward = 4,
  rewind = 5,
  next = 6,
  previous = 7,
  channelUp = 8,
  channelDown = 9,
};

class Inspectable : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG *count, IID **ids) = 0;   // 3
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HString *name) = 0; // 4
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int *level) = 0;          // 5
};

// The activation factory's interop interface for desktop windows.
class ControlsInterop : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE GetForWindow(HWND window, REFIID id, void **controls) = 0; // 6
};

class MusicProperties : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE get_Title(HString *value) = 0; // 6
  virtual HRESULT STDMETHODCALLTYPE put_Title(HString value) = 0;  // 7
};

class DisplayUpdater : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE get_Type(PlaybackType *value) = 0;           // 6
  virtual HRESULT STDMETHODCALLTYPE put_Type(PlaybackType value) = 0;            // 7
  virtual HRESULT STDMETHODCALLTYPE get_AppMediaId(HString *value) = 0;          // 8
  virtual HRESULT STDMETHODCALLTYPE put_AppMediaId(HString value) = 0;           // 9
  virtual HRESULT STDMETHODCALLTYPE get_Thumbnail(IUnknown **value) = 0;         // 10
  virtual HRESULT STDMETHODCALLTYPE put_Thumbnail(IUnknown *value) = 0;          // 11
  virtual HRESULT STDMETHODCALLTYPE get_MusicProperties(MusicProperties **) = 0; // 12
  virtual HRESULT STDMETHODCALLTYPE get_VideoProperties(IUnknown **value) = 0;   // 13
  virtual HRESULT STDMETHODCALLTYPE get_ImageProperties(IUnknown **value) = 0;   // 14
  virtual HRESULT STDMETHODCALLTYPE CopyFromFileAsync(PlaybackType type, IUnknown *file,
                                                      IUnknown **operation) = 0; // 15
  virtual HRESULT STDMETHODCALLTYPE ClearAll() = 0;                              // 16
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;                                // 17
};

class ButtonPressedArgs : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE get_Button(Button *value) = 0; // 6
};

class Controls;

// Implemented by the host; called on a thread of the system's.
class ButtonPressedHandler : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE Invoke(Controls *sender, ButtonPressedArgs *args) = 0; // 3
};

class Controls : public Inspectable {
public:
  virtual HRESULT STDMETHODCALLTYPE get_PlaybackStatus(PlaybackStatus *value) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE put_PlaybackStatus(PlaybackStatus value) = 0;   // 7
  virtual HRESULT STDMETHODCALLTYPE get_DisplayUpdater(DisplayUpdater **value) = 0; // 8
  virtual HRESULT STDMETHODCALLTYPE get_SoundLevel(int *value) = 0;                 // 9
  virtual HRESULT STDMETHODCALLTYPE get_IsEnabled(Boolean *value) = 0;              // 10
  virtual HRESULT STDMETHODCALLTYPE put_IsEnabled(Boolean value) = 0;               // 11
  virtual HRESULT STDMETHODCALLTYPE get_IsPlayEnabled(Boolean *value) = 0;          // 12
  virtual HRESULT STDMETHODCALLTYPE put_IsPlayEnabled(Boolean value) = 0;           // 13
  virtual HRESULT STDMETHODCALLTYPE get_IsStopEnabled(Boolean *value) = 0;          // 14
  virtual HRESULT STDMETHODCALLTYPE put_IsStopEnabled(Boolean value) = 0;           // 15
  virtual HRESULT STDMETHODCALLTYPE get_IsPauseEnabled(Boolean *value) = 0;         // 16
  virtual HRESULT STDMETHODCALLTYPE put_IsPauseEnabled(Boolean value) = 0;          // 17
  virtual HRESULT STDMETHODCALLTYPE get_IsRecordEnabled(Boolean *value) = 0;        // 18
  virtual HRESULT STDMETHODCALLTYPE put_IsRecordEnabled(Boolean value) = 0;         // 19
  virtual HRESULT STDMETHODCALLTYPE get_IsFastForwardEnabled(Boolean *value) = 0;   // 20
  virtual HRESULT STDMETHODCALLTYPE put_IsFastForwardEnabled(Boolean value) = 0;    // 21
  virtual HRESULT STDMETHODCALLTYPE get_IsRewindEnabled(Boolean *value) = 0;        // 22
  virtual HRESULT STDMETHODCALLTYPE put_IsRewindEnabled(Boolean value) = 0;         // 23
  virtual HRESULT STDMETHODCALLTYPE get_IsPreviousEnabled(Boolean *value) = 0;      // 24
  virtual HRESULT STDMETHODCALLTYPE put_IsPreviousEnabled(Boolean value) = 0;       // 25
  virtual HRESULT STDMETHODCALLTYPE get_IsNextEnabled(Boolean *value) = 0;          // 26
  virtual HRESULT STDMETHODCALLTYPE put_IsNextEnabled(Boolean value) = 0;           // 27
  virtual HRESULT STDMETHODCALLTYPE get_IsChannelUpEnabled(Boolean *value) = 0;     // 28
  virtual HRESULT STDMETHODCALLTYPE put_IsChannelUpEnabled(Boolean value) = 0;      // 29
  virtual HRESULT STDMETHODCALLTYPE get_IsChannelDownEnabled(Boolean *value) = 0;   // 30
  virtual HRESULT STDMETHODCALLTYPE put_IsChannelDownEnabled(Boolean value) = 0;    // 31
  virtual HRESULT STDMETHODCALLTYPE add_ButtonPressed(ButtonPressedHandler *handler,
                                                      EventRegistrationToken *token) = 0;   // 32
  virtual HRESULT STDMETHODCALLTYPE remove_ButtonPressed(EventRegistrationToken token) = 0; // 33
};

} // namespace tovmere::smtc
