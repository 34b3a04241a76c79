#pragma once
// The delivery list and dispatch map: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterDeliveryPages();
