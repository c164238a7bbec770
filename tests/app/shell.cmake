# qt6400_add_test(<name> SOURCES tst_<name>.cpp [GUI])
