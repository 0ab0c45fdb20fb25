/*
 * Registers the palette's colour lists, its single eye colour and its list of heights for
 * reflection, each under the name of its member.
 */
#include "game/customers/PersonPalette.h"

PETSHOP_REFLECT(PersonPalette) {
    t.Field("skinTones", &PersonPalette::skinTones);
    t.Field("hairColours", &PersonPalette::hairColours);
    t.Field("topColours", &PersonPalette::topColours);
    t.Field("bottomColours", &PersonPalette::bottomColours);
    t.Field("shoeColours", &PersonPalette::shoeColours);
    t.Field("hatColours", &PersonPalette::hatColours);
    t.Field("eyeColour", &PersonPalette::eyeColour);
    t.Field("heights", &PersonPalette::heights);
}
