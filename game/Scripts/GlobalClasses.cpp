#include "Scripts/GlobalClasses.h"
