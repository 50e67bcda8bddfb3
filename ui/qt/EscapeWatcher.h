// The Escape watcher's way into the strip: its toggle requests are queued to the UI thread, and
// none reaches a strip that no longer exists.
#pragma once

class TForm1;

// Starts the watcher (once per process) and aims its requests at `strip`.
void WatchEscapeFor(TForm1* strip);
// From now on requests meant for `strip` are dropped; called as the strip goes.
void StopEscapeRequests(TForm1* strip);
