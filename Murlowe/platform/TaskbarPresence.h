#pragma once

class QWindow;

// Whether a top-level window has an entry in the desktop's taskbar. On X11 this is the
// window's _NET_WM_STATE_SKIP_TASKBAR state; a session without X (Wayland) offers clients no such
// choice and keeps every window in the taskbar.
namespace TaskbarPresence {

enum class Entry { shown, skipped };

void set(QWindow& window, Entry entry);

} // namespace TaskbarPresence
