#pragma once

/**
    Eigenvalues of a real general matrix (balancing, reduction to Hessenberg form
    by stabilised elementary similarities, then the double-shift QR method).
    Every argument is passed by pointer; the matrix is stored by columns with
    leading dimension *nm and is destroyed. Complex conjugate pairs come out
    consecutive, the one with positive imaginary part first. Only *matz == 0
    (eigenvalues only) is supported: z is never touched.

    *ierr: 0 on success; 10 x n when n > nm (nothing computed); j when the j-th
    eigenvalue did not converge within 30 x n iterations (eigenvalues j+1 .. n
    are then correct).
*/
void solveRealEigenvalues (int* nm, int* n, double* a, double* wr, double* wi, int* matz, double* z, int* iv1,
                           double* fv1, int* ierr);
