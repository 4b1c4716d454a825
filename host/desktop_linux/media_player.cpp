#include "media_player.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tovmere {
namespace {

constexpr char objectPath[] = "/org/mpris/MediaPlayer2";
constexpr char rootInterface[] = "org.mpris.MediaPlayer2";
constexpr char playerInterface[] = "org.mpris.MediaPlayer2.Player";

// The two interfaces every player offers. Seeking and tracks are not the
// program's: the methods for them exist and do nothing, as the interface
// asks of a player that cannot do them. Next and Previous change the mix
// instead, while a page is shown; a session plays on, or stays paused or
// stopped, as the interface has it for tracks. The rate can be written, as
// the interface has it, but only its one value, 1, and 0, which the
// interface asks a player to take as Pause. The volume is the page's Volume
// knob.
constexpr char interfaces[] = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

void onMethodCall(GDBusConnection *, const char *, const char *, const char *interface,
                  const char *method, GVariant *, GDBusMethodInvocation *invocation,
                  gpointer player) {
  static_cast<MediaPlayer *>(player)->methodCalled(interface, method, invocation);
}

GVariant *onGetProperty(GDBusConnection *, const char *, const char *, const char *interface,
                        const char *name, GError **, gpointer player) {
  return static_cast<MediaPlayer *>(player)->property(interface, name);
}

gboolean onSetProperty(GDBusConnection *, const char *, const char *, const char *,
                       const char *name, GVariant *value, GError **error, gpointer player) {
  return static_cast<MediaPlayer *>(player)->setProperty(name, value, error);
}

const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, onSetProperty, {}};

// A bus name element takes letters, digits, "_" and "-" only.
std::string busNameElement(const std::string &name) {
  std::string element;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')
      element += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return element.empty() ? "player" : element;
}

// The one track of the player is the mix, at a path of the program's own.
std::string trackPathFor(const std::string &desktopEntry) {
  std::string path = "/";
  for (char c : desktopEntry)
    path += c == '.' ? '/' : std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return path + "/Mix";
}

} // namespace

MediaPlayer::MediaPlayer(GDBusConnection *bus, Identity identity, Requests requests)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), identity_(std::move(identity)),
      requests_(std::move(requests)), trackPath_(trackPathFor(identity_.desktopEntry)) {
  GError *error = nullptr;
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(interfaces, &error);
  if (node) {
    rootObject_ = g_dbus_connection_register_object(bus_, objectPath, node->interfaces[0], &vtable,
                                                    this, nullptr, &error);
    if (rootObject_)
      playerObject_ = g_dbus_connection_register_object(bus_, objectPath, node->interfaces[1],
                                                        &vtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
  }
  if (error) {
    std::fprintf(stderr, "tovmere: the media controls are not offered: %s\n", error->message);
    g_error_free(error);
    return;
  }
  const std::string name = "org.mpris.MediaPlayer2." + busNameElement(identity_.name);
  nameOwner_ = g_bus_own_name_on_connection(bus_, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                            nullptr, nullptr, nullptr, nullptr);
}

MediaPlayer::~MediaPlayer() {
  if (nameOwner_)
    g_bus_unown_name(nameOwner_);
  if (playerObject_)
    g_dbus_connection_unregister_object(bus_, playerObject_);
  if (rootObject_)
    g_dbus_connection_unregister_object(bus_, rootObject_);
  g_object_unref(bus_);
}

void MediaPlayer::show(PlaybackStatus status, const std::string &mixName) {
  if (status != status_) {
    status_ = status;
    announce("PlaybackStatus", g_variant_new_string(playbackStatusName(status).data()));
  }
  if (mixName != mixName_) {
    mixName_ = mixName;
    announce("Metadata", metadata());
  }
}

void MediaPlayer::showVolume(double volume) {
  if (volume == volume_)
    return;
  volume_ = volume;
  announce("Volume", g_variant_new_double(volume));
}

void MediaPlayer::offerSteps(bool offered) {
  if (offered == stepsOffered_)
    return;
  stepsOffered_ = offered;
  announce("CanGoNext", g_variant_new_boolean(offered));
  announce("CanGoPrevious", g_variant_new_boolean(offered));
}

void MediaPlayer::methodCalled(const char *interface, const char *method,
                               GDBusMethodInvocation *invocation) {
  const std::string_view name(method);
  if (g_str_equal(interface, rootInterface)) {
    if (name == "Raise" && requests_.raise)
      requests_.raise();
    else if (name == "Quit" && requests_.quit)
      requests_.quit();
  } else if (name == "OpenUri") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                          "tovmere opens nothing: it makes its own sound");
    return;
  } else if (requests_.command) {
    if (name == "Play")
      requests_.command(MediaCommand::Play);
    else if (name == "Pause")
      requests_.command(MediaCommand::Pause);
    else if (name == "PlayPause")
      requests_.command(MediaCommand::PlayPause);
    else if (name == "Stop")
      requests_.command(MediaCommand::Stop);
    else if (name == "Next")
      requests_.command(MediaCommand::Next);
    else if (name == "Previous")
      requests_.command(MediaCommand::Previous);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant *MediaPlayer::property(const char *interface, const char *name) {
  const std::string_view property(name);
  if (g_str_equal(interface, rootInterface)) {
    if (property == "Identity")
      return g_variant_new_string(identity_.name.c_str());
    if (property == "DesktopEntry")
      return g_variant_new_string(identity_.desktopEntry.c_str());
    if (property == "SupportedUriSchemes" || property == "SupportedMimeTypes")
      return g_variant_new_strv(nullptr, 0);
    return g_variant_new_boolean(property == "CanQuit" || property == "CanRaise");
  }
  if (property == "PlaybackStatus")
    return g_variant_new_string(playbackStatusName(status_).data());
  if (property == "Metadata")
    return metadata();
  if (property == "Position")
    return g_variant_new_int64(0);
  if (property == "Volume")
    return g_variant_new_double(volume_);
  if (property == "Rate" || property == "MinimumRate" || property == "MaximumRate")
    return g_variant_new_double(1.0);
  if (property == "CanGoNext" || property == "CanGoPrevious")
    return g_variant_new_boolean(stepsOffered_);
  return g_variant_new_boolean(property == "CanPlay" || property == "CanPause" ||
                               property == "CanControl");
}

// GDBus has checked the property's name, interface and type, but a double
// may still be no number at all (NaN, an infinity): such a volume is
// refused rather than taken as silence. A volume below 0 is 0 and one above
// 1 the knob's end (knobValueFor); the knob's report then shows it.
bool MediaPlayer::setProperty(const char *name, GVariant *value, GError **error) {
  const double number = g_variant_get_double(value);
  if (g_str_equal(name, "Volume")) {
    if (!std::isfinite(number)) {
      g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                          "a volume is a number from 0 to 1");
      return false;
    }
    if (requests_.setVolume)
      requests_.setVolume(number);
    return true;
  }
  if (number == 0.0) {
    if (requests_.command)
      requests_.command(MediaCommand::Pause);
    return true;
  }
  if (number == 1.0)
    return true;
  g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                      "tovmere plays at one rate only, 1.0");
  return false;
}

GVariant *MediaPlayer::metadata() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                        g_variant_new_object_path(trackPath_.c_str()));
  g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(mixName_.c_str()));
  const char *artist[] = {identity_.name.c_str()};
  g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artist, 1));
  if (!identity_.artUrl.empty())
    g_variant_builder_add(&builder, "{sv}", "mpris:artUrl",
                          g_variant_new_string(identity_.artUrl.c_str()));
  return g_variant_builder_end(&builder);
}

void MediaPlayer::announce(const char *property, GVariant *value) {
  if (!playerObject_) {
    g_variant_unref(g_variant_ref_sink(value));
    return;
  }
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&changed, "{sv}", property, value);
  g_dbus_connection_emit_signal(
      bus_, nullptr, objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      g_variant_new("(sa{sv}as)", playerInterface, &changed, nullptr), nullptr);
}

} // namespace tovmere
