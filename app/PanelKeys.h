#pragma once
#include <SDL.h>

// Esc and Enter speak to the open panel: they tap the virtual buttons "Cancel" (close the top
// panel) and "Submit" (its main action), the same ones the panels' own controls press. Not while
// a text field is being typed into: there the keys belong to the field.
void PressPanelKeys(const SDL_Event& e, bool typing);
