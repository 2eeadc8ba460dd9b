# The sprite systems: the view-object control with its side rules, the sprite property base
# with its quad array and render object, the flow, rain, sparkle, god-ray, fish, ghost, bird,
# fog, flash, grass, static, flower and discharge systems and their readers.
vx_module(vx_sprites
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VX_ViewObjCtrl.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_BoundControl.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_BaseSpriteProp.cpp ${CMAKE_CURRENT_LIST_DIR}/ParticleGeomArray.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SpriteArrayRenderObj.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_FlowConstructor.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_SparkleConstructor.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_FishConstructor.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_FogConstructor.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_StatObjConstructor.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_FXParticleSystemCtrl.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_FXObj.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_ExplosionConstructor.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_DischargeFXConstructor.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_SpriteReaders.cpp
  DEPS vx_player_resources vx_player_view vx_scene_objects vx_scene_params vx_scene_geometry
       vx_scene_archive vx_d3dx9_math vx_d3d9 vx_win32)

if(VX_BENCHMARKS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/benchmarks/sprites ${CMAKE_BINARY_DIR}/benchmarks/sprites)
endif()
