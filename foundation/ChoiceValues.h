#pragma once

/**
    The coding of an integer choice in a normalised 0..1 parameter.

    Choices 0 to 49 take wide steps of 0.02; choices 50 to 100049 are packed
    into the top hundredth of the range; 100050 and above read as 1.0.
*/

/** The normalised value that stores choice n. */
float intToParam(int n);

/** The choice stored in the normalised value x. */
int paramToInt(float x);
