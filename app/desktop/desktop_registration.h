#pragma once
// The desktop services: print relay, self-update, camera dialog, web view: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterDesktopServices();
