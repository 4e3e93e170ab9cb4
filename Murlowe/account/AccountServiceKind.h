#pragma once

// Which account service the program talks to, chosen once at start: the real service, or the demo
// client that keeps the account on this computer. The demo client pushes no events and sends no
// confirmation links, so its accounts are never waiting for one.
enum class AccountServiceKind { demo, real };
