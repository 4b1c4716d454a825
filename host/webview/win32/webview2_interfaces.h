#pragma once

// The few WebView2 COM interfaces the host calls, declared here so that the
// program needs neither the SDK header nor its loader library. Slot order,
// IIDs and signatures are those of the frozen version-1 interfaces; methods
// the host never calls are declared only as far as they keep later slots in
// place. Every method is __stdcall (STDMETHODCALLTYPE), BOOL and enums are
// 32 bit, RECT goes by value.

#include <windows.h>

#include <unknwn.h>

namespace tovmere::webview2 {

// {B96D755E-0319-4E92-A296-23436F46A1FC}
inline constexpr IID environmentId = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// {4D00C0D1-9434-4EB6-8078-8697A560334F}
inline constexpr IID controllerId = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// {76ECEACB-0462-4D94-AC83-423A6793775E}
inline constexpr IID viewId = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
inline constexpr IID settingsId = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr IID environmentCompletedHandlerId = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr IID controllerCompletedHandlerId = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// {79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}
inline constexpr IID processFailedHandlerId = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
// {8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}
inline constexpr IID processFailedArgsId = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};

// The DevTools protocol from the host.
// {5C4889F0-5EF6-4C5A-952C-D8F1B92D0574}
inline constexpr IID protocolMethodCompletedHandlerId = {
    0x5c4889f0, 0x5ef6, 0x4c5a, {0x95, 0x2c, 0xd8, 0xf1, 0xb9, 0x2d, 0x05, 0x74}};
// {B32CA51A-8371-45E9-9317-AF021D080367}
inline constexpr IID protocolEventReceiverId = {
    0xb32ca51a, 0x8371, 0x45e9, {0x93, 0x17, 0xaf, 0x02, 0x1d, 0x08, 0x03, 0x67}};
// {E2FDA4BE-5456-406C-A261-3D452138362C}
inline constexpr IID protocolEventHandlerId = {
    0xe2fda4be, 0x5456, 0x406c, {0xa2, 0x61, 0x3d, 0x45, 0x21, 0x38, 0x36, 0x2c}};
// {653C2959-BB3A-4377-8632-B58ADA4E66C4}
inline constexpr IID protocolEventArgsId = {
    0x653c2959, 0xbb3a, 0x4377, {0x86, 0x32, 0xb5, 0x8a, 0xda, 0x4e, 0x66, 0xc4}};

struct EventRegistrationToken {
  INT64 value;
};

enum MoveFocusReason : int { moveFocusProgrammatic = 0, moveFocusNext = 1, moveFocusPrevious = 2 };

// Which of the runtime's processes failed, and how.
enum ProcessFailedKind : int {
  browserProcessExited = 0, // the view is gone for good
  renderProcessExited = 1,  // the page is gone; an error page stands in its place
  renderProcessUnresponsive = 2,
  frameRenderProcessExited = 3,
  utilityProcessExited = 4,
  sandboxHelperProcessExited = 5,
  gpuProcessExited = 6,
  ppapiPluginProcessExited = 7,
  ppapiBrokerProcessExited = 8,
  unknownProcessExited = 9,
};

struct Environment;
struct Controller;
struct View;
struct Settings;
struct ProcessFailedEventArgs;
struct ProtocolEventReceiver;
struct ProtocolEventArgs;

struct EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Environment *result) = 0;
};

struct ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Controller *result) = 0;
};

struct ProcessFailedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(View *sender, ProcessFailedEventArgs *args) = 0;
};

struct ProcessFailedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind *kind) = 0; // 3
};

// ICoreWebView2CallDevToolsProtocolMethodCompletedHandler
struct ProtocolMethodCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR returnObjectAsJson) = 0;
};

// ICoreWebView2DevToolsProtocolEventReceivedEventHandler
struct ProtocolEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(View *sender, ProtocolEventArgs *args) = 0;
};

// ICoreWebView2DevToolsProtocolEventReceivedEventArgs
struct ProtocolEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ParameterObjectAsJson(LPWSTR *parameters) = 0; // 3
};

// ICoreWebView2DevToolsProtocolEventReceiver: one protocol event's handlers.
struct ProtocolEventReceiver : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  add_DevToolsProtocolEventReceived(ProtocolEventHandler *handler,
                                    EventRegistrationToken *token) = 0; // 3
  virtual HRESULT STDMETHODCALLTYPE
  remove_DevToolsProtocolEventReceived(EventRegistrationToken token) = 0; // 4
};

struct Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parentWindow, ControllerCompletedHandler *handler) = 0; // 3
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IUnknown *content, int statusCode,
                                                              LPCWSTR reasonPhrase, LPCWSTR headers,
                                                              IUnknown **response) = 0; // 4
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR *versionInfo) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE
  add_NewBrowserVersionAvailable(IUnknown *handler, EventRegistrationToken *token) = 0; // 6
  virtual HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0; // 7
};

struct Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL *isVisible) = 0;     // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;      // 4
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT *bounds) = 0;           // 5
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;            // 6
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double *zoomFactor) = 0; // 7
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown *handler,
                                                          EventRegistrationToken *token) = 0; // 9
  virtual HRESULT STDMETHODCALLTYPE
  remove_ZoomFactorChanged(EventRegistrationToken token) = 0; // 10
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds,
                                                           double zoomFactor) = 0; // 11
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;         // 12
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown *handler,
                                                           EventRegistrationToken *token) = 0; // 13
  virtual HRESULT STDMETHODCALLTYPE
  remove_MoveFocusRequested(EventRegistrationToken token) = 0; // 14
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown *handler,
                                                 EventRegistrationToken *token) = 0;   // 15
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0; // 16
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown *handler,
                                                  EventRegistrationToken *token) = 0;   // 17
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0; // 18
  virtual HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(IUnknown *handler, EventRegistrationToken *token) = 0; // 19
  virtual HRESULT STDMETHODCALLTYPE
  remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;              // 20
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND *parentWindow) = 0;  // 21
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;   // 22
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;   // 23
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                               // 24
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(View **coreWebView2) = 0; // 25
};

// Only the first slots; the host calls nothing beyond the DevTools protocol.
// Handlers of events the host does not hear are left as IUnknown.
struct View : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings **settings) = 0;     // 3
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *uri) = 0;               // 4
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                 // 5
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0; // 6
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IUnknown *handler,
                                                           EventRegistrationToken *token) = 0; // 7
  virtual HRESULT STDMETHODCALLTYPE
  remove_NavigationStarting(EventRegistrationToken token) = 0; // 8
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown *handler,
                                                       EventRegistrationToken *token) = 0;   // 9
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0; // 10
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown *handler,
                                                      EventRegistrationToken *token) = 0;   // 11
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0; // 12
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown *handler,
                                                       EventRegistrationToken *token) = 0;   // 13
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0; // 14
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(IUnknown *handler, EventRegistrationToken *token) = 0; // 15
  virtual HRESULT STDMETHODCALLTYPE
  remove_NavigationCompleted(EventRegistrationToken token) = 0; // 16
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(IUnknown *handler, EventRegistrationToken *token) = 0; // 17
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationStarting(EventRegistrationToken token) = 0; // 18
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationCompleted(IUnknown *handler, EventRegistrationToken *token) = 0; // 19
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationCompleted(EventRegistrationToken token) = 0; // 20
  virtual HRESULT STDMETHODCALLTYPE
  add_ScriptDialogOpening(IUnknown *handler, EventRegistrationToken *token) = 0; // 21
  virtual HRESULT STDMETHODCALLTYPE
  remove_ScriptDialogOpening(EventRegistrationToken token) = 0; // 22
  virtual HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(IUnknown *handler, EventRegistrationToken *token) = 0; // 23
  virtual HRESULT STDMETHODCALLTYPE
  remove_PermissionRequested(EventRegistrationToken token) = 0; // 24
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailedEventHandler *handler,
                                                      EventRegistrationToken *token) = 0;   // 25
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0; // 26
  virtual HRESULT STDMETHODCALLTYPE
  AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                      IUnknown *handler) = 0;                               // 27
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0; // 28
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown *handler) = 0;   // 29
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IUnknown *stream,
                                                   IUnknown *handler) = 0;    // 30
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                             // 31
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;   // 32
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0; // 33
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IUnknown *handler,
                                                           EventRegistrationToken *token) = 0; // 34
  virtual HRESULT STDMETHODCALLTYPE
  remove_WebMessageReceived(EventRegistrationToken token) = 0; // 35
  virtual HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                             ProtocolMethodCompletedHandler *handler) = 0;    // 36
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32 *id) = 0;     // 37
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL *canGoBack) = 0;       // 38
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL *canGoForward) = 0; // 39
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                             // 40
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                          // 41
  virtual HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR eventName, ProtocolEventReceiver **receiver) = 0; // 42
};

struct Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL *enabled) = 0;                // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL enabled) = 0;                 // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL *enabled) = 0;            // 5
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;             // 6
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL *enabled) = 0; // 7
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL *enabled) = 0;             // 9
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;              // 10
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL *enabled) = 0;             // 11
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;              // 12
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL *enabled) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;   // 14
};

// The runtime client library's environment entry point.
using CreateEnvironmentInternal = HRESULT(STDAPICALLTYPE *)(bool checkRunningInstance,
                                                            int runtimeType, PCWSTR userDataFolder,
                                                            IUnknown *environmentOptions,
                                                            EnvironmentCompletedHandler *handler);

} // namespace tovmere::webview2
