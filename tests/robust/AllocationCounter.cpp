// Every heap allocation of the test_robust binary is counted.
#include "support/CountingNew.h"
