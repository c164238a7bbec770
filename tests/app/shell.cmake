# qt6400_add_test(<name> SOURCES tst_<name>.cpp [GUI])
qt6400_add_test(tst_accountfile SOURCES tst_accountfile.cpp)
qt6400_add_test(tst_passwords SOURCES tst_passwords.cpp)
qt6400_add_test(tst_modulesettings SOURCES tst_modulesettings.cpp)
