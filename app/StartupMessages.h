#pragma once

// Qt's messages while the application object is being built are held back.
// When Qt cannot start its window system there (no display, or one without a
// server), it would print several lines and abort; instead one line on stderr
// says why and the program ends with exit code 1. Once the object stands,
// the held messages go on to the usual output in their order.
void HoldStartupMessages();
void PassOnStartupMessages();
