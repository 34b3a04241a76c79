#pragma once
// The catalogue: rayons, articles, options: registers its pages and frame hooks with the shell. Called once by the application
// entry, before the first shell exists.
void p4vRegisterInventoryPages();

// One registration per page (9 articles, 10 rayons, 11 options): the page widget, built on the
// shell's client and establishment, with its refresh entry for F5.
void p4vRegisterInventoryArticlesPage();
void p4vRegisterInventoryRayonsPage();
void p4vRegisterInventoryOptionsPage();
