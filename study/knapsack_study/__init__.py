"""The knapsack program's study tools: repeated runs, their tables and their pictures.

One module per job; the commands beside this package are thin entries into them."""
