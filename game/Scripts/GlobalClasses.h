#pragma once

// Kept as the home of the shared records' declarations (see Records.h).
class GlobalClasses {};
