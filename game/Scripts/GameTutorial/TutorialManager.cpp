/*
 * Registers TutorialManager with reflection and exposes no fields, properties or operations of it.
 */
#include "Scripts/GameTutorial/TutorialManager.h"

#include "engine/reflect/Reflect.h"

PETSHOP_REFLECT(TutorialManager) {}
