# The rain on glass and the Brownian animations: records, the rain routines and the merging, the
# walk over a seeded generator, and both drawn through the real layer.
vx_test(particles_controls_rain_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rain_test.cpp ${CMAKE_CURRENT_LIST_DIR}/overlap_sweep_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/brownian_test.cpp
  MODULES vx_particles_controls vx_player_layer)
vx_use_common_res(particles_controls_rain_tests)

# Scenes with the rain, a Brownian animation and fireflies played by the saver application,
# headless, and by the program under Xvfb.
vx_test(particles_controls_rain_app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rain_app_test.cpp
  MODULES vx_particles_controls vx_test_support)
vx_use_common_res(particles_controls_rain_app_tests)
vx_x11_program_test(particles_rain_program_x11_tests rain_program_x11_test.cpp)
