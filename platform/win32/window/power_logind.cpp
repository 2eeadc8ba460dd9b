/*
 * Listens on the system bus for the login manager's suspend signal and reports it when polled. Get
 * opens a private connection once, subscribes and wraps it in a watcher; SuspendAnnounced then
 * drains the queued messages and asks the bus who owns the login manager's name before believing
 * one. No thread runs here, so a signal waits until the next poll.
 */
#include "platform/win32/window/power_logind.h"

#include <dbus/dbus.h>

#include <cstring>
#include <string>

namespace platform::window::power {
namespace {

constexpr const char* LoginName = "org.freedesktop.login1";
constexpr const char* ManagerInterface = "org.freedesktop.login1.Manager";

class LogindWatcher final : public SleepWatcher {
public:
    explicit LogindWatcher(DBusConnection* connection) : connection(connection) {}
    // libdbus requires a private connection to be closed before its last reference is dropped.
    ~LogindWatcher() override {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }

    bool SuspendAnnounced() override {
        bool announced = false;
        // A timeout of 0 takes what has arrived without waiting.
        dbus_connection_read_write(connection, 0);
        while (DBusMessage* m = dbus_connection_pop_message(connection)) {
            if (dbus_message_is_signal(m, ManagerInterface, "PrepareForSleep")) {
                dbus_bool_t starting = FALSE;
                DBusError error;
                dbus_error_init(&error);
                bool read = dbus_message_get_args(m, &error, DBUS_TYPE_BOOLEAN, &starting,
                                                  DBUS_TYPE_INVALID);
                dbus_error_free(&error);
                // Only the login manager itself may announce a suspend; anyone can emit a signal.
                const char* sender = dbus_message_get_sender(m);
                // The signal also comes with false on resume, which is ignored. Owner is asked
                // last because it is a blocking round trip. Several announcements in one poll give
                // a single true.
                if (read && starting && sender && Owner() == sender) announced = true;
            }
            dbus_message_unref(m);
        }
        return announced;
    }

private:
    // The unique bus name that owns the login manager's name, or empty.
    std::string Owner() {
        DBusMessage* call =
            dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "GetNameOwner");
        if (!call) return {};
        const char* name = LoginName;
        dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        // Waits at most 1000 ms; other messages that arrive meanwhile stay queued for the loop in
        // SuspendAnnounced.
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(connection, call, 1000, &error);
        dbus_message_unref(call);
        std::string owner;
        const char* text = nullptr;
        if (reply &&
            dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) &&
            text)
            owner = text;
        // The text points into the reply, so it has to be copied before this.
        if (reply) dbus_message_unref(reply);
        dbus_error_free(&error);
        return owner;
    }

    DBusConnection* connection;
};

}  // namespace

SleepWatcher* SleepWatcher::Get() {
    // Runs once; a failure is remembered as null and not retried.
    static SleepWatcher* watcher = []() -> SleepWatcher* {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
        if (!connection) {
            dbus_error_free(&error);
            return nullptr;
        }
        // Otherwise libdbus would end the process when the bus goes away.
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        std::string rule = std::string("type='signal',interface='") + ManagerInterface +
                           "',member='PrepareForSleep'";
        // Passing an error makes this call wait for the bus's answer, so a refused rule is seen
        // below.
        dbus_bus_add_match(connection, rule.c_str(), &error);
        if (dbus_error_is_set(&error)) {
            dbus_error_free(&error);
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            return nullptr;
        }
        dbus_connection_flush(connection);
        return new LogindWatcher(connection);
    }();
    return watcher;
}

}  // namespace platform::window::power
