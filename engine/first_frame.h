#pragma once
// Tells the host when the application's view has drawn its first frame.

#include <functional>

class QWidget;

namespace p4v::engine {

// Calls onFirstFrame once, on the UI thread, right after view has painted for the first time.
// Nothing is called when the view is destroyed before that.
void notifyFirstFrame(QWidget *view, std::function<void()> onFirstFrame);

// The process's resident memory in KiB (VmRSS), for the start-up reports; -1 when unknown.
long long residentMemoryKb();

} // namespace p4v::engine
