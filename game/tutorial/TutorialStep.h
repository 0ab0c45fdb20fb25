#pragma once

// The tutorial's code-driven steps, named for the action that completes each. The number is the
// step's index in the scene's step list and the value stored under the TutorialStep preference, so
// these numbers are part of the save format: never renumber them. Steps after LeaveCheckout, if the
// scene has any, are completed by their own panels and callbacks.
enum class TutorialStep : int {
    TapToContinue = 0,          // the welcome panel's continue control
    LookAround = 1,             // looking around by touch
    Walk = 2,                   // walking
    PickUpFirstCrate = 3,       // picking up the first crate
    StockFirstShelf = 4,        // emptying that crate onto a shelf
    TapFirstPriceTag = 5,       // tapping a price tag
    SaveFirstPrice = 6,         // saving a price
    BinFirstCrate = 7,          // throwing the empty crate away
    UseOrderComputer = 8,       // using the ordering computer
    AddToCart = 9,              // adding goods to the cart
    BuyCart = 10,               // buying the cart
    LeaveOrderComputer = 11,    // leaving the ordering computer
    PickUpDeliveredCrate = 12,  // picking up the delivered crate
    OpenDeliveredCrate = 13,    // opening it
    StockDeliveredGoods = 14,   // emptying it onto a shelf
    TapDeliveredPriceTag = 15,  // tapping their price tag
    SaveDeliveredPrice = 16,    // saving their price
    BinDeliveredCrate = 17,     // throwing that crate away
    OpenShop = 18,              // opening the shop at the sign
    TakeCheckout = 19,          // taking the checkout
    ServeTwoCustomers = 20,     // serving two customers
    LeaveCheckout = 21,         // leaving the checkout
};

// How many steps the code drives; the scene's step list has at least this many.
inline constexpr int kCodeDrivenTutorialSteps = static_cast<int>(TutorialStep::LeaveCheckout) + 1;

// The stored number of a step.
constexpr int StepNumber(TutorialStep step) { return static_cast<int>(step); }
